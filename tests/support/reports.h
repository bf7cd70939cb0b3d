// Matchers for the run-time error report, the one line "Runtime error NNN
// at FFFF:LLLL." + CR LF that ends a run stopped by an error: NNN the error
// number, FFFF the source file's number, LLLL the line, both hexadecimal.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Source file numbers of the report.
inline constexpr int kStoreFile = 0x0101;     // store/protocol_file.cpp
inline constexpr int kSessionFile = 0x0201;   // dialogue/session.cpp
inline constexpr int kAnswersFile = 0x0301;   // console/answers.cpp

// "Runtime error 005 at 0101:": the report of `number` from the source file
// `sourceFile`, up to the line, which is a matter of the code.
std::string reportStart(int number, int sourceFile);

// `output` ends with a whole report of `number`, from any place.
bool endsWithReport(const std::string& output, int number);

// `output` is exactly `before` followed by a report of `number`.
::testing::AssertionResult outputThenReport(const std::string& output, const std::string& before, int number);

// `output` holds a report anywhere.
bool holdsReport(const std::string& output);

// The error numbers of the README's table.
bool isDocumentedErrorNumber(int number);
