/*
 * Recognises the error report by its fixed length and layout, comparing the error number but
 * accepting any hexadecimal place. endsWithReport and outputThenReport differ only in where they
 * let the report start, and both leave the check to isReportAt.
 */
#include "support/reports.h"

#include <cstdio>

namespace {

constexpr size_t kReportLength = 33;  // "Runtime error 002 at 0101:0035." CR LF

// Upper case only, as %04X prints; the caller makes sure that the range lies inside `text`.
bool isHexDigits(const std::string& text, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

// `text` from `at` on is exactly one report of `number`.
bool isReportAt(const std::string& text, size_t at, int number) {
    // `at` must not exceed the size, or the unsigned subtraction wraps; both callers check that
    // first. The exact length also makes the fixed positions below valid: the file number at 21,
    // the colon at 25, the line at 26 and the full stop at 30.
    if (text.size() - at != kReportLength) return false;
    char start[32];
    snprintf(start, sizeof start, "Runtime error %03d at ", number);
    const std::string report = text.substr(at);
    return report.starts_with(start) && isHexDigits(report, 21, 4) && report[25] == ':' && isHexDigits(report, 26, 4) &&
           report.substr(30) == ".\r\n";
}

}  // namespace

std::string reportStart(int number, int sourceFile) {
    char text[40];
    snprintf(text, sizeof text, "Runtime error %03d at %04X:", number, sourceFile);
    return text;
}

bool endsWithReport(const std::string& output, int number) {
    return output.size() >= kReportLength && isReportAt(output, output.size() - kReportLength, number);
}

::testing::AssertionResult outputThenReport(const std::string& output, const std::string& before, int number) {
    if (!output.starts_with(before)) {
        return ::testing::AssertionFailure() << "the output does not begin with the expected lines:\n"
                                             << ::testing::PrintToString(output);
    }
    if (!isReportAt(output, before.size(), number)) {
        return ::testing::AssertionFailure() << "after the expected lines comes "
                                             << ::testing::PrintToString(output.substr(before.size()))
                                             << ", not the report of " << number;
    }
    return ::testing::AssertionSuccess();
}

// Looks for the opening words alone, so a report that is cut short counts too.
bool holdsReport(const std::string& output) { return output.find("Runtime error ") != std::string::npos; }

bool isDocumentedErrorNumber(int number) {
    // Only these exact numbers count: 101 and 103 do, 102 does not.
    for (const int documented : {2, 3, 4, 5, 6, 32, 100, 101, 103, 106, 107, 108, 150, 152, 162, 199}) {
        if (number == documented) return true;
    }
    return false;
}
