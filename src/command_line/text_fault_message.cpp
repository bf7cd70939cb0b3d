// The message for the first fault of a text that import or edit refuses.
#include "command_line/commands.h"
#include "command_line/output.h"
#include "console/number_text.h"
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

constexpr FieldDescription kFields[kEntryFieldCount] = {
    {"letter", 1},
    {"description", kDescriptionCapacity},
    {"program name", kProgramNameCapacity},
    {"command line", kCommandLineCapacity},
};

const FieldDescription& describe(EntryField field) { return kFields[static_cast<int>(field)]; }

// "U+20AC": at least four upper-case hexadecimal digits.
void putCodePoint(PlainOutput& output, uint32_t codePoint) {
    uint8_t text[2 + console::kMaxDigits] = {'U', '+'};
    putBytes(output, text, 2 + console::formatDigits(codePoint, 16, 4, text + 2));
}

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

void putLengthFault(PlainOutput& output, const Fault& fault) {
    putText(output, ": ");
    putCount(output, static_cast<uint64_t>(fault.count));
    putText(output, fault.count == 1 ? " character, " : " characters, ");
    putText(output, fault.field == EntryField::letter ? "exactly " : "at most ");
    putCount(output, static_cast<uint64_t>(describe(fault.field).capacity));
}

}  // namespace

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

void reportRefusedText(const Fault& fault) {
    PlainOutput& errorOutput = standardError();
    putText(errorOutput, "protocol-editor: ");
    putTextFault(errorOutput, fault);
    putText(errorOutput, "\n");
    flushOutput(errorOutput);
}

}  // namespace command_line
