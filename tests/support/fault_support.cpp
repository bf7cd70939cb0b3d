#include "support/fault_support.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

std::string reportStart(int number, int sourceFile) {
    char text[40];
    snprintf(text, sizeof text, "Runtime error %03d at %04X:", number, sourceFile);
    return text;
}

bool endsWithReport(const std::string& output, int number) {
    char pattern[80];
    snprintf(pattern, sizeof pattern, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n$", number);
    return std::regex_search(output, std::regex(pattern));
}

bool holdsReport(const std::string& output) { return output.find("Runtime error ") != std::string::npos; }

bool isDocumentedErrorNumber(int number) {
    for (const int documented : {2, 3, 4, 5, 6, 32, 100, 101, 103, 106, 107, 108, 150, 152, 162, 199}) {
        if (number == documented) return true;
    }
    return false;
}

std::vector<std::string> injectorEnvironment(std::initializer_list<std::string> settings) {
    std::vector<std::string> environment{std::string("LD_PRELOAD=") + FAULT_INJECTOR_PATH};
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

InjectorLog::InjectorLog() {
    char pattern[] = "/tmp/protocol-editor-injector-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    unlink(pattern);  // the injector makes it when it acts
    path_ = pattern;
}

InjectorLog::~InjectorLog() { unlink(path_.c_str()); }

std::string InjectorLog::read() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}
