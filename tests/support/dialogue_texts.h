// The editor's own texts, as an end-to-end test expects them on standard
// output when standard input is a file: nothing is echoed, so what follows a
// prompt stands on the prompt's line. Every line end is CR LF.
#pragma once

#include <gtest/gtest.h>

#include <string>

extern const std::string kBanner;          // the banner line and an empty line
extern const std::string kFilePrompt;
extern const std::string kCommandPrompt;
extern const std::string kListHeader;      // the table's header line, with its line end
extern const std::string kDeletePrompt;
extern const std::string kDeletedMessage;  // the empty line, the message and the empty line after it

// From the banner to the empty line after the summary line, for the file
// answer given on one line.
std::string opening(const std::string& fileName, int count);

// The command prompt that Q answers, and the closing lines.
std::string closing();

// "[", the ruler character 196 `width` times, "]", line end.
std::string ruler(int width);

// The output of an Add, from its first empty line to its last, for the
// given entry number and the description and program name as stored.
std::string addDialogue(int number, const std::string& description, const std::string& programName);

// The refusal of a Delete's entry number.
std::string deleteRefusal(int count);

// The question that confirms a Delete.
std::string removeQuestion(const std::string& description);

// `output` is `before` followed by the run-time error report for `error`
// alone: "Runtime error " + three digits + " at " + "XXXX:XXXX." + CR LF.
::testing::AssertionResult endsWithReport(const std::string& output, const std::string& before, int error);

// A record per number from 1 to `count`, each unlike the others.
std::string numberedRecords(int count);
