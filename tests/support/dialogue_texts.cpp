/*
 * Puts each expected text together from fixed wording and the caller's values, the longer ones
 * from the shorter, so a change to the ruler also changes the ruled questions and the whole Add
 * dialogue.
 */
#include "support/dialogue_texts.h"

std::string opening(const std::string& fileName, int count) {
    return kBanner + kFilePrompt + "\r\n\r\nProtcol File: " + fileName + " with " + std::to_string(count) +
           " entries.\r\n\r\n";
}

std::string closing() { return kCommandPrompt + "\r\nDone: Returning to DOS\r\n"; }

// A width of 3 gives 7 bytes: two brackets, three ruler characters, CR and LF. A negative width
// would become a huge size and make the string throw.
std::string ruler(int width) { return "[" + std::string(static_cast<size_t>(width), '\xc4') + "]\r\n"; }

std::string ruledQuestion(const std::string& subject, int width) {
    return "\r\nEnter the " + subject + " protocol.\r\n" + ruler(width) + ":";
}

// A ruled question stops at its ":" and starts with a line end of its own, so the "\r\n" put
// between two of them ends the prompt's line and the next question's makes the empty line.
std::string addDialogue(int number, const std::string& description, const std::string& programName) {
    return "\r\nWill be added as #" + std::to_string(number) + " to list.\r\n\r\n" +
           ruledQuestion("letter to respresent this", 1) + "\r\n" + ruledQuestion("description of the", 30) +
           ruledQuestion("program name (i.e. DSZ.COM, LYNX.EXE) of this", 12) + "\r\n\r\n" +
           crlf({"Below show the PARAMETER-ONLY portion of the command line",
                 "Use : %1=Port   %2=Speed   %3=File/Pathname",
                 "(Ex: port=%1 baud=%2 R %3)  Be sure to remember WHICH protocol",
                 "list you are editing and have the command line reflect that.",
                 "(Ex: If you are adding an UPLOAD, you may have to type \"R\" or",
                 "\"RZ\" on the command line.  A seperate entry must be made for", "other operations."}) +
           ruledQuestion("command line format for the", 60) + "\r\n" + description +
           " added.  [S]ave to make permanent.\r\nBe sure that " + programName +
           " exists in your ORBEK directory.\r\n\r\n";
}

std::string deleteRefusal(int count) { return "Invalid... must be between 1-" + std::to_string(count) + "!\r\n"; }

std::string removeQuestion(const std::string& description) {
    return "\r\nRemove \"" + description + "\" from list? ";
}
