// Stand-ins for the operator's editor in edit's cases, for the editor under
// test whichever build it is. A stand-in is a shell script; the Windows
// build, under wine64, starts it through a copy of the Windows program
// tests/windows/edit_stand_in.cpp beside it (NAME.exe), which hands it the
// text file's path as a Linux path and waits for it: wine gives a Windows
// program no handle of a Linux one to wait for.
#pragma once

#include <sys/types.h>

#include <string>

// Writes the stand-in `path` that runs the shell commands `body`, and
// returns the command that names it as the editor: the script's path, or
// for the Windows build the Windows path of NAME.exe. `mode` is the
// script's (0644: a file that may not run).
std::string writeStandInEditor(const std::string& path, const std::string& body, mode_t mode = 0755);

// `path`, a file of this machine, as the editor under test names it: as it
// is, or for the Windows build by wine's drive Z: ("Z:\tmp\...").
std::string editorsPathOf(const std::string& path);

// A path that the editor under test printed, as this machine's file.
std::string localPathOf(const std::string& editorsPath);

// The setting that has edit make its text file in `folder`: TMPDIR, or for
// the Windows build its TMP, which wine takes from WINETMP (the prefix of
// the stage has no TMP of its own: tests/windows/wine.sh).
std::string textFolderSetting(const std::string& folder);
