// The private file that holds a list's text while the operator's editor
// works on it: made new under $TMPDIR (else /tmp), with random letters in
// its name, for its owner alone. It is removed however the process ends
// (SIGKILL aside), unless it is kept so that an edit that could not be
// saved is not lost.
#pragma once

#include <cstddef>

#include "os/result.h"

namespace os {

// Takes the folder for the file, $TMPDIR (else /tmp), as the caller means
// it: a relative $TMPDIR is made absolute from the current folder now,
// before edit enters FILE's folder. Returns the error number (that of the
// current folder's path, which a relative $TMPDIR needs).
uint16_t takeTemporaryFolder();

// "$TMPDIR/protocol-editor-NAME.XXXXXX.txt", in the folder taken before:
// made with O_EXCL and O_NOFOLLOW, mode 0600, open for writing.
HandleResult createTextFile(const char* listName);

// The file's path, "" before it is made.
const char* textFilePath();

// Opens the file by its name again, for reading: editors and `sed -i`
// put a new file in the old one's place. Only a regular file is opened:
// anything else there is refused at once with 5.
HandleResult openTextFile();

// Leaves the file on disk at the end of the run.
void keepTextFile();

}  // namespace os
