// The commands' words about entries: the first fault of a text that import
// or edit refuses, a record's length byte that check finds too large, and
// the warnings of entries that the host may misread.
#include "command_line/commands.h"
#include "command_line/output.h"
#include "console/number_text.h"
#include "store/entry_checks.h"
#include "store/entry_text.h"

namespace command_line {

using namespace store;
using Fault = EntryTextFault;

namespace {

// How a message names each field, and the characters it takes.
struct FieldDescription {
    const char* name;
    int capacity;
};

// Indexed by the numeric value of EntryField, so the rows must stand in the order of that enum; a
// row out of place would give messages the wrong name and limit.
constexpr FieldDescription kFields[kEntryFieldCount] = {
    {"letter", 1},
    {"description", kDescriptionCapacity},
    {"program name", kProgramNameCapacity},
    {"command line", kCommandLineCapacity},
};

const FieldDescription& describe(EntryField field) { return kFields[static_cast<int>(field)]; }

// "U+20AC": at least four upper-case hexadecimal digits.
void putCodePoint(PlainOutput& output, uint32_t codePoint) {
    // The digits go in behind the two bytes of "U+", so the length passed on is 2 plus the digit
    // count: 0x20AC makes 4 digits and 6 bytes.
    uint8_t text[2 + console::kMaxDigits] = {'U', '+'};
    putBytes(output, text, 2 + console::formatDigits(codePoint, 16, 4, text + 2));
}

// Goes behind the field name that putTextFault has written. Any kind not tested for here ends in
// the last branch, the only one that reads fault.codePoint, so a new kind of character fault needs
// a branch of its own.
void putCharacterFault(PlainOutput& output, const Fault& fault) {
    putText(output, ": character ");
    putCount(output, static_cast<uint64_t>(fault.character));
    putText(output, ": ");
    if (fault.kind == Fault::Kind::badEscape) {
        putText(output, "invalid escape (\\t, \\\\ or \\xHH)");
    } else if (fault.kind == Fault::Kind::loneCarriageReturn) {
        putText(output, "a CR that ends no line (write \\x0d for one)");
    } else if (fault.kind == Fault::Kind::badUtf8) {
        putText(output, "invalid UTF-8");
    } else {
        putCodePoint(output, fault.codePoint);
        putText(output, " is not in code page 437");
    }
}

// The letter must have its exact length, while the other fields only have an upper limit. A letter
// field of 2 characters reads "letter: 2 characters, exactly 1"; a count of 0 takes the plural
// too.
void putLengthFault(PlainOutput& output, const Fault& fault) {
    putText(output, ": ");
    putCount(output, static_cast<uint64_t>(fault.count));
    putText(output, fault.count == 1 ? " character, " : " characters, ");
    putText(output, fault.field == EntryField::letter ? "exactly " : "at most ");
    putCount(output, static_cast<uint64_t>(describe(fault.field).capacity));
}

}  // namespace

// Kinds that concern a whole line or the whole text return early, before fault.field is used; what
// remains is a fault within one field and starts with that field's name. No line end is written,
// so the caller can put the message into a line of its own.
void putTextFault(PlainOutput& output, const Fault& fault) {
    putText(output, "line ");
    putCount(output, static_cast<uint64_t>(fault.line));
    putText(output, ": ");
    if (fault.kind == Fault::Kind::tooManyLines) {
        putText(output, "more than ");
        putCount(output, kListCapacity);
        putText(output, " entries");
        return;
    }
    if (fault.kind == Fault::Kind::lineTooLong) {
        putText(output, "longer than ");
        putCount(output, kMaxTextLineBytes);
        putText(output, " bytes");
        return;
    }
    if (fault.kind == Fault::Kind::utf16) {
        putText(output, "the text is UTF-16; import reads UTF-8");
        return;
    }
    if (fault.kind == Fault::Kind::fieldCount && fault.count == 1) {
        // An editor that turns the Tab key into blanks leaves lines that
        // look aligned and hold one field.
        putText(output, "no TAB: the ");
        putCount(output, kEntryFieldCount);
        putText(output, " fields are separated by TABs (is the editor turning TABs into spaces?)");
        return;
    }
    // Any count but 1 gets here: a line with two TABs has 3 fields and reads "3 fields, exactly
    // 4".
    if (fault.kind == Fault::Kind::fieldCount) {
        putCount(output, static_cast<uint64_t>(fault.count));
        putText(output, fault.count == 1 ? " field, exactly " : " fields, exactly ");
        putCount(output, kEntryFieldCount);
        return;
    }
    putText(output, describe(fault.field).name);
    if (fault.kind == Fault::Kind::length) {
        putLengthFault(output, fault);
    } else {
        putCharacterFault(output, fault);
    }
}

// The name is a string literal, so the pointer stays valid for the whole run.
const char* entryFieldName(EntryField field) { return describe(field).name; }

// The capacity comes from `text`, not from kFields, and the line end is left to the caller.
void putLongText(PlainOutput& output, int64_t recordNumber, const LongText& text) {
    putText(output, "record ");
    putCount(output, static_cast<uint64_t>(recordNumber));
    putText(output, ": ");
    putText(output, entryFieldName(text.field));
    putText(output, ": length ");
    putCount(output, static_cast<uint64_t>(text.length));
    putText(output, ", at most ");
    putCount(output, static_cast<uint64_t>(text.capacity));
}

void putEntryWarning(PlainOutput& output, const EntryWarning& warning, const char* earlierUnit, int64_t earlierNumber) {
    putText(output, entryFieldName(warning.field));
    putText(output, ": ");
    // Four bytes are what an escape such as \x07 takes. The length is kept because the bytes are
    // written by count, without a closing zero.
    uint8_t shown[4];
    const int shownLength = formatEntryByte(warning.byte, shown);
    switch (warning.kind) {
        case EntryWarning::Kind::lowerCaseLetter:
            putBytes(output, shown, shownLength);
            putText(output, " is lower case");
            break;
        case EntryWarning::Kind::repeatedLetter:
            putBytes(output, shown, shownLength);
            putText(output, " is ");
            putText(output, earlierUnit);
            putText(output, " ");
            putCount(output, static_cast<uint64_t>(earlierNumber));
            putText(output, "'s letter too");
            break;
        case EntryWarning::Kind::controlByte:
            putText(output, "control byte ");
            putBytes(output, shown, shownLength);
            break;
        case EntryWarning::Kind::noLeadingBlank:
            putText(output, "no blank in front, so the host runs it joined to the program name");
            break;
    }
}

namespace {

struct TextWarnings {
    int16_t from;  // the first entry of the text; those before are the file's records
    // Indexed by position in the whole list, not counted from `from`.
    const EntryLines* lines;
};

// The callback that findEntryWarnings gets; `context` must point to a TextWarnings.
void reportTextWarning(void* context, int16_t entry, const EntryWarning& warning) {
    const auto& text = *static_cast<const TextWarnings*>(context);
    PlainOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: warning: line ");
    putCount(errorOutput, static_cast<uint64_t>(text.lines->of[entry]));
    putText(errorOutput, ": ");
    // A repeated letter may belong to an entry that was in the file before the text was added.
    // With `from` 5, an earlier entry 2 is called "record 3", counted from 1, while an earlier
    // entry 6 is called by its line in the text, which can differ from its position because empty
    // lines are skipped.
    const bool earlierInText = warning.earlier >= text.from;
    putEntryWarning(errorOutput, warning, earlierInText ? "line" : "record",
                    earlierInText ? text.lines->of[warning.earlier] : warning.earlier + 1);
    putText(errorOutput, "\n");
}

}  // namespace

// `text` lives in this call's frame, so the callback may use it only until findEntryWarnings
// returns. The warnings collect in standard error's buffer and are flushed once behind the last
// one. A `from` of 0 treats the whole list as the text.
void reportTextWarnings(const ProtocolList& list, int16_t from, const EntryLines& lines) {
    TextWarnings text{from, &lines};
    findEntryWarnings(list.entries, list.count, from, reportTextWarning, &text);
    flushOutput(standardError());
}

// Only reports: it returns to the caller, which still has to choose the exit status or ask again.
void reportRefusedText(const Fault& fault) {
    PlainOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: ");
    putTextFault(errorOutput, fault);
    putText(errorOutput, "\n");
    flushOutput(errorOutput);
}

}  // namespace command_line
