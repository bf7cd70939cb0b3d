#include "console/answers.h"
#include "console/check.h"
#include "console/streams.h"
#include "dialogue/list_edits.h"
#include "dialogue/lines.h"

namespace dialogue {

using namespace console;
using namespace store;

// The first word of the error locations of the checks in this file.
constexpr uint16_t kSourceFileNumber = 0x0203;

namespace {

constexpr uint8_t kRulerCharacter = 196;  // code page 437's light horizontal line

// "[", one ruler character per position the field takes, "]".
void drawRuler(int16_t width) {
    writeChar('[');
    endWrite();
    checkIo();
    for (int16_t i = 0; i < width; ++i) {
        writeChar(kRulerCharacter);
        endWrite();
        checkIo();
    }
    writeChar(']');
    writeLineEnd();
    checkIo();
}

// Asks for one field over a ruler as wide as the field; the answer's first
// character stands under the ruler's first position.
template <size_t Size>
void promptWithRuler(const char (&subject)[Size], int16_t width) {
    writeEmptyLine();
    writeText("Enter the ");
    writeText(subject);
    writeText(" protocol.");
    writeLineEnd();
    checkIo();
    drawRuler(width);
    writeChar(':');
    endWrite();
    checkIo();
    readTextAnswer();
}

void writeInstructions() {
    writeEmptyLine();
    writeEmptyLine();
    writeLine("Below show the PARAMETER-ONLY portion of the command line");
    writeLine("Use : %1=Port   %2=Speed   %3=File/Pathname");
    writeLine("(Ex: port=%1 baud=%2 R %3)  Be sure to remember WHICH protocol");
    writeLine("list you are editing and have the command line reflect that.");
    writeLine("(Ex: If you are adding an UPLOAD, you may have to type \"R\" or");
    writeLine("\"RZ\" on the command line.  A seperate entry must be made for");
    writeLine("other operations.");
}

template <int Capacity>
void storeAnswer(Text<Capacity>& field) {
    assignText(field, answerBuffer().chars, answerBuffer().length);
}

// The parameters are stored behind a blank, which parts them from the
// program name when the two are shown together.
void storeCommandLineAnswer(Text<kCommandLineCapacity>& field) {
    uint8_t joined[1 + kAnswerCapacity];
    joined[0] = ' ';
    for (int i = 0; i < answerBuffer().length; ++i) joined[1 + i] = answerBuffer().chars[i];
    assignText(field, joined, 1 + answerBuffer().length);
}

void refuseFullList(int16_t count) {
    writeText("The list is full: it holds ");
    writeNumber(count);
    writeText(" entries.");
    writeLineEnd();
    checkIo();
}

}  // namespace

void addProtocolEntry(ProtocolList& list) {
    writeEmptyLine();
    if (list.count >= kListCapacity) {
        refuseFullList(list.count);
        return;
    }
    ++list.count;
    ProtocolEntry& entry = entryNumber(list, list.count);
    writeText("Will be added as #");
    writeNumber(list.count);
    writeText(" to list.");
    writeLineEnd();
    checkIo();
    writeEmptyLine();

    // The letter is the first character position of the answer buffer even
    // after an empty answer: the previous answer's first character, or a
    // blank when there was none.
    promptWithRuler("letter to respresent this", sizeof entry.letter);
    writeEmptyLine();
    entry.letter = upCase(answerBuffer().chars[0]);

    promptWithRuler("description of the", kDescriptionCapacity);
    storeAnswer(entry.description);

    promptWithRuler("program name (i.e. DSZ.COM, LYNX.EXE) of this", kProgramNameCapacity);
    storeAnswer(entry.programName);

    writeInstructions();
    promptWithRuler("command line format for the", kCommandLineCapacity);
    storeCommandLineAnswer(entry.commandLine);

    writeEmptyLine();
    writeText(entry.description);
    writeText(" added.  [S]ave to make permanent.");
    writeLineEnd();
    checkIo();
    writeText("Be sure that ");
    writeText(entry.programName);
    writeText(" exists in your ORBEK directory.");
    writeLineEnd();
    checkIo();
    writeEmptyLine();
}

}  // namespace dialogue
