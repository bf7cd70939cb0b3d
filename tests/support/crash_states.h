// What a power cut may leave on disk part-way through a run of the editor.
//
// The failure injector records the calls that changed the disk (FAULT_RECORD,
// see tests/inject/fault_injector.cpp); they are replayed over a picture of
// the folder taken before the run, and every cut between two calls gives the
// states that a model of the disk allows there:
//
//   ext4, ordered data: 4 KiB blocks. Names made, linked, renamed and
//   removed, and sizes set by a cut, reach the disk in their order (a
//   prefix of them), a folder's names at the latest by the folder's fsync,
//   a file's cut by its fsync. Until the file's fsync returns, each block
//   written holds its old bytes or its new ones, and the file's size is the
//   old one, the new one or a block boundary between. Every state is built.
//
//   weaker: 512-byte sectors, no order between flushes: each name change,
//   cut, sector written and size change that no flush has covered yet is on
//   disk or not, whatever the others did. States are drawn at random.
//
//   const DiskPicture before = pictureOf(root.path());
//   ... the run, recorded ...
//   for (const CrashState& state : ordered4KiBStates(before, parseRecord(text))) {
//       materialise(state.disk, root.path(), uid, gid);
//       ... the next editor, and what it finds ...
//   }
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A file or a folder as the disk holds it.
struct DiskNode {
    bool folder = false;
    mode_t mode = 0600;
    bool madeInTheRun = false;                     // owned by whoever ran the editor
    uid_t owner = 0;
    gid_t group = 0;
    std::string bytes;                             // a file's content
    std::map<std::string, unsigned long> entries;  // a folder's names and their inodes
};

// The files and folders under one folder, by inode number.
struct DiskPicture {
    unsigned long root = 0;
    std::map<unsigned long, DiskNode> nodes;
};

// The folder `path` and all it holds, as it is now (regular files and folders).
DiskPicture pictureOf(const std::string& path);

// Empties the folder `path` and fills it as `disk` says; what the run made
// is given to `owner` and `group` (where this process may).
void materialise(const DiskPicture& disk, const std::string& path, uid_t owner, gid_t group);

// One call of the record.
struct RecordedCall {
    std::string kind;  // create tmpfile mkdir write truncate fallocate fsync fdatasync link rename unlink
    unsigned long inode = 0;   // the file or folder the call is about (made, written, flushed, linked)
    unsigned long folder = 0;  // the folder of `name`
    std::string name;
    unsigned long toFolder = 0;  // rename's target
    std::string toName;
    long long offset = 0;  // write's and fallocate's offset, truncate's length
    long long length = 0;  // fallocate's length
    long long flags = 0;   // rename's, unlink's and fallocate's flags; the mode of what was made
    std::string bytes;     // what write wrote
};

// The record's lines as calls; a line that cannot be read throws.
std::vector<RecordedCall> parseRecord(const std::string& text);

// "write PROT_R.DAT 4134 bytes at 0", for reports.
std::string describeCall(const RecordedCall& call, const DiskPicture& before,
                         const std::vector<RecordedCall>& calls);

struct CrashState {
    DiskPicture disk;
    int cut = 0;                   // calls done before the cut (the first cut that gave this state)
    bool afterFinalFlush = false;  // a cut after the run's last flush gives it
};

// Every state of the ext4 model, each once, for each cut from before the
// first call to after the last.
std::vector<CrashState> ordered4KiBStates(const DiskPicture& before, const std::vector<RecordedCall>& calls);

// `samples` states of the weaker model drawn with `seed`, each distinct
// one once.
std::vector<CrashState> weakerModelSample(const DiskPicture& before, const std::vector<RecordedCall>& calls,
                                          uint64_t seed, int samples);

// The names and sizes the folder `path` of `disk` holds, "PROT_R.DAT:4134
// PROT_S.DAT:106", for reports; `path` is relative to the picture's root.
std::string sketchOf(const DiskPicture& disk, const std::string& path);
