// What the fault tests share: the run-time error report, the error numbers
// the README allows, protocol files of many records, the failure injector.
#pragma once

#include <string>
#include <vector>

#include "support/dialogue_texts.h"
#include "support/editor_run.h"

// "Runtime error 005 at 0101:" : the report of `number` from the source file
// numbered `sourceFile`, up to the line, which is a matter of the code.
std::string reportStart(int number, int sourceFile);

// True when `output` ends with a whole report of `number` (any place).
bool endsWithReport(const std::string& output, int number);

// True when `output` holds a report anywhere.
bool holdsReport(const std::string& output);

// The error numbers of the README's table.
bool isDocumentedErrorNumber(int number);

// Settings that preload the failure injector into the editor.
std::vector<std::string> injectorEnvironment(std::initializer_list<std::string> settings);

// The failure injector's log of what it did in a run, "" when it did nothing.
class InjectorLog {
public:
    InjectorLog();
    ~InjectorLog();
    InjectorLog(const InjectorLog&) = delete;
    InjectorLog& operator=(const InjectorLog&) = delete;

    const std::string& path() const { return path_; }
    std::string read() const;

private:
    std::string path_;
};
