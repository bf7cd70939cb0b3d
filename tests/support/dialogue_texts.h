// The editor's own texts, as an end-to-end test expects them on standard
// output when standard input is a file: nothing is echoed, so what follows a
// prompt stands on the prompt's line. Every line end is CR LF.
#pragma once

#include <string>

#include "support/records.h"
#include "support/reports.h"

// Inline, so that they are made before the constants of any test file that
// includes this header and builds on them.
inline const std::string kBanner = "ORBEK External Protocol Editor - v1.0 by ORBEK Staff\r\n\r\n";  // and an empty line
inline const std::string kFilePrompt = "Open: [R] Uploads,  [S] Downloads,  [U] Batch Up,  [D] Batch Down: ";
inline const std::string kBannerAndPrompt = kBanner + kFilePrompt;  // all a run writes before the file answer
inline const std::string kCommandPrompt = "Edit: [L]ist  [S]ave  [Q]uit  [A]dd  [D]elete: ";
// The table's header line, with its line end.
inline const std::string kListHeader = "_#_ _Ltr_ ________Description__________  _________Command Line__________\r\n";
inline const std::string kDeletePrompt = "DELETE which protcol (#)? ";
// The empty line, the message and the empty line after it.
inline const std::string kDeletedMessage = "\r\nProtocol Deleted.  [S]ave to make permanent.\r\n\r\n";

// From the banner to the empty line after the summary line, for the file
// answer given on one line.
std::string opening(const std::string& fileName, int count);

// The command prompt that Q answers, and the closing lines.
std::string closing();

// "[", the ruler character 196 `width` times, "]", line end.
std::string ruler(int width);

// A ruled question of the Add: line end, "Enter the <subject> protocol.",
// the ruler of `width`, and the ":" the answer follows.
std::string ruledQuestion(const std::string& subject, int width);

// The output of an Add, from its first empty line to its last, for the
// given entry number and the description and program name as stored.
std::string addDialogue(int number, const std::string& description, const std::string& programName);

// The refusal of a Delete's entry number.
std::string deleteRefusal(int count);

// The question that confirms a Delete.
std::string removeQuestion(const std::string& description);
