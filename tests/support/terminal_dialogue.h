// The editor's prompts and fixed lines, as the tests type against them.
#pragma once

#include <string>
#include <vector>

#include "support/dialogue_texts.h"
#include "support/terminal_run.h"

namespace dialogue {

using ::kCommandPrompt;
using ::kDeletePrompt;
using ::kFilePrompt;
inline const std::string kRuledPrompt = ":";
inline const std::string kRulerGlyph = "\u2500";  // code page 437's 196 at a UTF-8 terminal

inline std::string confirmationPrompt(const std::string& description) {
    return "Remove \"" + description + "\" from list? ";
}

// "[", `width` ruler characters, "]".
inline std::string screenRuler(int width, const std::string& rulerCharacter = kRulerGlyph) {
    std::string line = "[";
    for (int i = 0; i < width; ++i) line += rulerCharacter;
    return line + "]";
}

// The Add of the typical run, from the command A to the last answer.
inline const std::vector<Step> kTypicalAdd = {
    {kCommandPrompt, "a"},
    {kRuledPrompt, "x"},
    {kRuledPrompt, "Xmodem via DSZ"},
    {kRuledPrompt, "DSZ.COM"},
    {kRuledPrompt, "port=%1 baud=%2 R %3"},
};

inline std::vector<Step> joined(std::vector<Step> first, const std::vector<Step>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace dialogue
