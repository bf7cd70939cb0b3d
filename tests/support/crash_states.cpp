/*
 * Works out which states a disk could be in if the machine stopped during a recorded series of
 * file calls. A folder is read into a picture keyed by inode, and the record's text is parsed into
 * calls. For a cut after the first k calls, the names and sizes that count as done are replayed
 * first, then each file's unflushed writes are settled unit by unit. One model lists all its
 * states with changes kept in order; the other draws samples with less order. Equal states are
 * merged, and a picture can be written back to a real folder.
 */
#include "support/crash_states.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "support/host_folder.h"

namespace {

// --- The picture on disk and back ----------------------------------------------

// The names in the folder, "." and ".." left out.
std::vector<std::string> namesIn(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) throw std::runtime_error("cannot read the folder " + path);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    return names;
}

// Nodes are keyed by inode and names are kept in the folder's entries, so two hard links to one
// file give two entries and a single node. The recursion goes into an inode only the first time it
// is met.
void addToPicture(DiskPicture& picture, const std::string& path, const struct stat& status) {
    DiskNode node;
    node.folder = S_ISDIR(status.st_mode);
    node.mode = status.st_mode & 07777;
    node.owner = status.st_uid;
    node.group = status.st_gid;
    if (!node.folder) {
        node.bytes = readWholeFile(path).value_or("");
        picture.nodes[status.st_ino] = std::move(node);
        return;
    }
    picture.nodes[status.st_ino] = node;
    for (const std::string& name : namesIn(path)) {
        struct stat inner {};
        const std::string innerPath = path + "/" + name;
        // Symbolic links, devices and the like have no place in the picture, so they end the run
        // with an error and are not silently left out.
        if (lstat(innerPath.c_str(), &inner) != 0 || !(S_ISDIR(inner.st_mode) || S_ISREG(inner.st_mode))) {
            throw std::runtime_error(innerPath + " is neither a file nor a folder");
        }
        picture.nodes[status.st_ino].entries[name] = inner.st_ino;
        if (!picture.nodes.contains(inner.st_ino)) addToPicture(picture, innerPath, inner);
    }
}

// Empties the folder but keeps the folder itself. The mode is opened up first, because a state
// written earlier may have left the folder without the rights needed to list it or remove from it.
// lstat makes a symbolic link count as a plain entry, so its target is not entered.
void removeContent(const std::string& path) {
    chmod(path.c_str(), 0700);
    for (const std::string& name : namesIn(path)) {
        const std::string inner = path + "/" + name;
        struct stat status {};
        if (lstat(inner.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            removeContent(inner);
            rmdir(inner.c_str());
        } else {
            unlink(inner.c_str());
        }
    }
}

struct Materialising {
    // A reference, so the picture must outlive this object.
    const DiskPicture& disk;
    uid_t owner;
    gid_t group;
    std::map<unsigned long, std::string> made;  // inode -> the path it was first made at
};

// Nodes made during the recorded run go to the user and group the caller names; nodes that were
// there before get back the owner in the picture. When both already match, no change is tried, so
// an ordinary user can write states too.
void giveOwner(const Materialising& m, const std::string& path, const DiskNode& node) {
    const uid_t owner = node.madeInTheRun ? m.owner : node.owner;
    const gid_t group = node.madeInTheRun ? m.group : node.group;
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && (status.st_uid != owner || status.st_gid != group)) {
        if (lchown(path.c_str(), owner, group) != 0) {
            // Only root gives files away; an ordinary user's run made them its own anyway.
        }
    }
}

// Expects the folder at `path` to exist and to be empty. An inode met again becomes a hard link to
// the path where it was first made, so files that shared their content in the picture share it on
// disk too.
void fill(Materialising& m, unsigned long folderInode, const std::string& path) {
    const DiskNode& folder = m.disk.nodes.at(folderInode);
    for (const auto& [name, inode] : folder.entries) {
        const std::string inner = path + "/" + name;
        const DiskNode& node = m.disk.nodes.at(inode);
        if (const auto earlier = m.made.find(inode); earlier != m.made.end()) {
            if (link(earlier->second.c_str(), inner.c_str()) != 0) throw std::runtime_error("cannot link " + inner);
            continue;
        }
        m.made[inode] = inner;
        if (node.folder) {
            // The folder is open to its owner while it is being filled. Its real mode may lack the
            // write right and comes only after the content.
            if (mkdir(inner.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + inner);
            fill(m, inode, inner);
        } else {
            writeWholeFile(inner, node.bytes, 0600);
        }
        // The owner is set before the mode, because a change of owner can clear the set-user-ID
        // and set-group-ID bits that chmod then puts back.
        giveOwner(m, inner, node);
        chmod(inner.c_str(), node.mode);
    }
}

// --- The record ------------------------------------------------------------------

std::string fromHex(const std::string& hex) {
    // Two digits make one byte: "5052" gives "PR". An empty text passes and gives no bytes, which
    // parseRecord relies on for the fields a call does not have.
    if (hex.size() % 2 != 0) throw std::runtime_error("odd hex in the record");
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// --- The model's replay -------------------------------------------------------------

bool isFlush(const RecordedCall& call) { return call.kind == "fsync" || call.kind == "fdatasync"; }
// A tmpfile call is not among these: it makes a file without a name, which a later link may bring
// into a folder.
bool isNameChange(const RecordedCall& call) {
    return call.kind == "create" || call.kind == "mkdir" || call.kind == "link" || call.kind == "rename" ||
           call.kind == "unlink";
}
constexpr long long kKeepSize = 1;  // FALLOC_FL_KEEP_SIZE

// What the calls are, worked out once: the sizes the running editor saw.
struct Analysis {
    std::vector<bool> sizeChange;                        // a cut (or room taken) that changed the file's size
    std::vector<long long> sizeBefore;                   // the file's size before a write or a cut
    std::vector<std::vector<unsigned long>> coveredBy;   // the objects whose flush makes a change durable
    // The index of the last flush in the whole record, or -1 when there is none.
    int finalFlush = -1;
};

long long endOf(const RecordedCall& call) { return call.offset + static_cast<long long>(call.bytes.size()); }
// A truncate carries its new size in the offset field; a fallocate reaches to its offset plus its
// length. The result has a meaning for these two kinds only.
long long newSizeOf(const RecordedCall& call) {
    return call.kind == "truncate" ? call.offset : call.offset + call.length;
}

// Walks the record once with a running size for each inode, as the running program saw it, with no
// regard to what reached the disk. The replays for the different cuts then share the result.
Analysis analyse(const DiskPicture& before, const std::vector<RecordedCall>& calls) {
    Analysis a;
    std::map<unsigned long, long long> size;
    for (const auto& [inode, node] : before.nodes) size[inode] = static_cast<long long>(node.bytes.size());
    a.sizeChange.assign(calls.size(), false);
    a.sizeBefore.assign(calls.size(), 0);
    a.coveredBy.resize(calls.size());
    for (size_t c = 0; c < calls.size(); ++c) {
        const RecordedCall& call = calls[c];
        if (call.kind == "create" || call.kind == "tmpfile") size[call.inode] = 0;
        // Taken before the call changes the size, so that replayNames can tell a write that grows
        // the file from one that only overwrites.
        a.sizeBefore[c] = size[call.inode];
        if (call.kind == "write") size[call.inode] = std::max(size[call.inode], endOf(call));
        // A cut to the size the file has already changes nothing on disk.
        const bool grows = call.kind == "fallocate" && (call.flags & kKeepSize) == 0 && newSizeOf(call) > size[call.inode];
        // For a file of 4096 bytes, a fallocate at 4096 with length 4096 makes it 8192 and counts
        // as a change of size. With the keep-size flag, or within the present size, it does not
        // count.
        if ((call.kind == "truncate" && call.offset != size[call.inode]) || grows) {
            a.sizeChange[c] = true;
            size[call.inode] = newSizeOf(call);
            a.coveredBy[c] = {call.inode};
        }
        // A name lives in its folder, so it is the folder's flush that makes the change durable,
        // not the flush of the file.
        if (isNameChange(call)) a.coveredBy[c] = {call.folder};
        // A move between two folders changes both, and either flush alone leaves it open.
        if (call.kind == "rename" && call.toFolder != call.folder) a.coveredBy[c].push_back(call.toFolder);
        if (isFlush(call)) a.finalFlush = static_cast<int>(c);
    }
    return a;
}

// True when a flush of `inode` lies between call `c` and the cut at `k`.
bool flushedBetween(const std::vector<RecordedCall>& calls, unsigned long inode, size_t c, size_t k) {
    // A cut at k means that calls 0 to k - 1 have happened. A flush at k itself is therefore not
    // counted, nor is one before the change.
    for (size_t j = c + 1; j < k; ++j) {
        if (isFlush(calls[j]) && calls[j].inode == inode) return true;
    }
    return false;
}

// Name changes and size changes are the ones `done` speaks of. Written data and the growth that
// comes from writes are settled later, file by file.
bool isOrderedChange(const Analysis& a, const std::vector<RecordedCall>& calls, size_t c) {
    return isNameChange(calls[c]) || a.sizeChange[c];
}

// Each listed object needs a flush of its own after the change. An empty list would give true, so
// callers ask this only about ordered changes.
bool covered(const Analysis& a, const std::vector<RecordedCall>& calls, size_t c, size_t k) {
    for (const unsigned long object : a.coveredBy[c]) {
        if (!flushedBetween(calls, object, c, k)) return false;
    }
    return true;
}

// The disk may lack earlier changes that were not done, so a change whose folder or source name is
// missing leaves the picture as it is instead of failing.
void applyName(DiskPicture& disk, const RecordedCall& call) {
    auto folder = disk.nodes.find(call.folder);
    if (folder == disk.nodes.end()) return;
    auto& entries = folder->second.entries;
    if (call.kind == "create" || call.kind == "mkdir") {
        DiskNode node;
        node.folder = call.kind == "mkdir";
        node.mode = static_cast<mode_t>(call.flags);
        node.madeInTheRun = true;
        disk.nodes[call.inode] = node;
        entries[call.name] = call.inode;
    } else if (call.kind == "link") {
        if (disk.nodes.contains(call.inode) && !entries.contains(call.name)) entries[call.name] = call.inode;
    } else if (call.kind == "unlink") {
        // Only the name goes. The node stays in the picture, since another name may still lead to
        // it.
        entries.erase(call.name);
    } else if (call.kind == "rename") {
        auto to = disk.nodes.find(call.toFolder);
        const auto from = entries.find(call.name);
        if (to == disk.nodes.end() || from == entries.end()) return;
        // These are the values of RENAME_NOREPLACE and RENAME_EXCHANGE in Linux's renameat2.
        constexpr long long kNoReplace = 1;
        constexpr long long kExchange = 2;
        auto& toEntries = to->second.entries;
        const unsigned long moving = from->second;
        if ((call.flags & kNoReplace) != 0 && toEntries.contains(call.toName)) return;
        if ((call.flags & kExchange) != 0) {
            if (!toEntries.contains(call.toName)) return;
            from->second = toEntries[call.toName];
            toEntries[call.toName] = moving;
            return;
        }
        // The inode was saved in `moving` above because this erase ends the life of the iterator.
        // Erasing first also keeps the entry when the old and new name are the same.
        entries.erase(from);
        toEntries[call.toName] = moving;
    }
}

// A file's bytes up to a cut: as its last flush left them, as the editor
// last saw them, and what happened in between.
struct FileHistory {
    std::string flushed;
    std::string memory;
    std::vector<std::pair<size_t, bool>> sizeChanges;            // since the flush: the call, and whether it is on disk
    std::vector<std::pair<long long, long long>> written;        // since the flush: byte ranges written
    std::vector<std::pair<long long, long long>> growths;        // since the flush: sizes a write grew the file from and to
};

// The disk at the cut `k` with the ordered changes `done`: its names, and
// each file's history for the unordered rest.
struct CutReplay {
    DiskPicture disk;
    std::map<unsigned long, FileHistory> files;
};

// Growth fills with zero bytes, as a file system shows a hole; a shorter length drops the tail.
void resizeTo(std::string& bytes, long long length) { bytes.resize(static_cast<size_t>(length), '\0'); }

// Builds the disk at cut `k` in two layers. Name changes touch the picture only where `done` says
// so, while each file's memory takes in all its writes and size changes up to the cut. The
// difference between that memory and the last flush is what settle later chooses from.
CutReplay replayNames(const DiskPicture& before, const std::vector<RecordedCall>& calls, const Analysis& a, size_t k,
                      const std::vector<bool>& done) {
    CutReplay cut{before, {}};
    for (const auto& [inode, node] : before.nodes) {
        // Content that was there before the run counts as already flushed, so a crash does not put
        // it in doubt.
        if (!node.folder) cut.files[inode] = {node.bytes, node.bytes, {}, {}, {}};
    }
    for (size_t c = 0; c < k; ++c) {
        const RecordedCall& call = calls[c];
        // The node is entered without a name and regardless of `done`. It shows in the folders
        // only if a link call is replayed later.
        if (call.kind == "tmpfile") {
            DiskNode node;
            node.mode = static_cast<mode_t>(call.flags);
            node.madeInTheRun = true;
            cut.disk.nodes[call.inode] = node;
        }
        if (call.kind == "tmpfile" || call.kind == "create") cut.files[call.inode] = {};
        if (isNameChange(call) && done[c]) applyName(cut.disk, call);
        auto file = cut.files.find(call.inode);
        if (file == cut.files.end() || isNameChange(call)) continue;
        FileHistory& history = file->second;
        if (call.kind == "write") {
            const long long end = endOf(call);
            // With 100 bytes in memory, a write of 50 bytes at 200 first grows it to 250, with
            // zero bytes in the gap from 100 to 199. The growth noted below is then 100 to 250.
            if (static_cast<long long>(history.memory.size()) < end) resizeTo(history.memory, end);
            history.memory.replace(static_cast<size_t>(call.offset), call.bytes.size(), call.bytes);
            history.written.emplace_back(call.offset, end);
            if (end > a.sizeBefore[c]) history.growths.emplace_back(a.sizeBefore[c], end);
        } else if (a.sizeChange[c]) {
            resizeTo(history.memory, newSizeOf(call));
            // The memory has the new size either way; the flag tells settle whether the disk has
            // it too.
            history.sizeChanges.emplace_back(c, done[c]);
        } else if (isFlush(call)) {
            // A flush makes the memory the new starting point and empties the lists, so nothing
            // before it remains open for this file.
            history = {history.memory, history.memory, {}, {}, {}};
        }
    }
    return cut;
}

// The files that have a name on the disk.
void namedFiles(const DiskPicture& disk, unsigned long folder, std::set<unsigned long>& named) {
    for (const auto& [name, inode] : disk.nodes.at(folder).entries) {
        // An inode seen before is not entered again, so a file with two names is counted once.
        // Folders land in the set as well, which does no harm because callers look up files in it.
        if (!named.insert(inode).second) continue;
        if (disk.nodes.at(inode).folder) namedFiles(disk, inode, named);
    }
}

// What reached the disk of one file's unordered changes: the units written
// since the flush that hold their new bytes, and the size the writes'
// growth reached (-1: none).
struct FileChoice {
    std::set<long long> newUnits;
    long long reached = -1;
};

// The units that writes since the flush touched.
std::vector<long long> unitsWritten(const FileHistory& history, long long unit) {
    // With units of 4096, a write from 4000 to 8200 touches units 0, 1 and 2. The set joins units
    // hit by several writes, so each is chosen only once.
    std::set<long long> units;
    for (const auto& [from, to] : history.written) {
        for (long long u = from / unit; u * unit < to; ++u) units.insert(u);
    }
    return {units.begin(), units.end()};
}

// The sizes that the writes' growth may have reached: none (-1), each unit
// boundary on the way, the end of each growing write.
std::vector<long long> sizesReachable(const FileHistory& history, long long unit) {
    // With units of 4096, growth from 1000 to 9000 gives the sizes 4096, 8192 and 9000, besides -1
    // for no growth. The list is never empty, which both models need when they pick from it.
    std::set<long long> sizes{-1};
    for (const auto& [from, to] : history.growths) {
        for (long long boundary = (from / unit + 1) * unit; boundary < to; boundary += unit) sizes.insert(boundary);
        sizes.insert(to);
    }
    return {sizes.begin(), sizes.end()};
}

// The file's bytes on disk under `choice`.
std::string settle(const FileHistory& history, const std::vector<RecordedCall>& calls, const FileChoice& choice,
                   long long unit) {
    // The order matters: flushed bytes first, then the size changes on disk, then the new units,
    // and the final size last. The new units are copied from the memory at the cut, so a unit
    // written twice shows its latest content.
    std::string bytes = history.flushed;
    long long size = static_cast<long long>(bytes.size());
    for (const auto& [c, onDisk] : history.sizeChanges) {
        if (!onDisk) continue;
        size = newSizeOf(calls[c]);
        // Each change is applied in turn, not just the last size: a cut to 0 followed by growth
        // leaves zero bytes where the old content was.
        resizeTo(bytes, size);
    }
    for (const long long u : choice.newUnits) {
        const long long from = u * unit;
        // The last unit ends with the file. In a memory of 5000 bytes, unit 1 runs from 4096 to
        // 5000.
        const long long to = std::min((u + 1) * unit, static_cast<long long>(history.memory.size()));
        // A later cut can leave a written unit wholly past the end of the memory, and then there
        // is nothing to copy.
        if (to <= from) continue;
        if (static_cast<long long>(bytes.size()) < to) resizeTo(bytes, to);
        bytes.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), history.memory, static_cast<size_t>(from),
                      static_cast<size_t>(to - from));
    }
    // The size is chosen apart from the data. Say an empty file got 5000 bytes and only unit 1 of
    // 4096 is new: a reached size of 5000 gives 4096 zero bytes and 904 new ones, while -1 gives
    // an empty file.
    size = std::max(size, choice.reached);
    resizeTo(bytes, size);
    return bytes;
}

// Takes the replay by value, so the caller can settle the same cut again with other choices. A
// file without a choice gets the default: no new units and no growth from writes.
DiskPicture settleAll(CutReplay cut, const std::vector<RecordedCall>& calls,
                      const std::map<unsigned long, FileChoice>& choices, long long unit) {
    for (auto& [inode, node] : cut.disk.nodes) {
        const auto history = cut.files.find(inode);
        if (node.folder || history == cut.files.end()) continue;
        const auto choice = choices.find(inode);
        node.bytes = settle(history->second, calls, choice != choices.end() ? choice->second : FileChoice{}, unit);
    }
    return cut.disk;
}


// The picture as a text that two equal states share.
void describeInto(const DiskPicture& disk, unsigned long inode, const std::string& path,
                  std::map<unsigned long, std::string>& seen, std::string& out) {
    // Inode numbers stay out of the text, and a second name for a file is written as "=" and its
    // first path. The length in front of the bytes keeps content from being read as part of the
    // structure. Files without a name do not appear, so states that differ only in them count as
    // equal.
    const DiskNode& node = disk.nodes.at(inode);
    for (const auto& [name, inner] : node.entries) {
        const std::string innerPath = path + "/" + name;
        out += innerPath + "\n";
        if (const auto earlier = seen.find(inner); earlier != seen.end()) {
            out += "=" + earlier->second + "\n";
            continue;
        }
        seen[inner] = innerPath;
        const DiskNode& child = disk.nodes.at(inner);
        out += std::to_string(child.mode) + (child.madeInTheRun ? "+" : "-") + "\n";
        if (child.folder) {
            describeInto(disk, inner, innerPath, seen, out);
        } else {
            out += std::to_string(child.bytes.size()) + ":" + child.bytes + "\n";
        }
    }
}

std::string identityOf(const DiskPicture& disk) {
    std::map<unsigned long, std::string> seen;
    std::string out;
    describeInto(disk, disk.root, "", seen, out);
    return out;
}

class StateSet {
public:
    // A state met again is not stored twice: it keeps the cut where it was first found. Its flag
    // becomes true as soon as one of the cuts that lead to it lies after the final flush.
    void add(DiskPicture disk, size_t cut, bool afterFinalFlush) {
        const std::string identity = identityOf(disk);
        const auto found = index_.find(identity);
        if (found != index_.end()) {
            states_[found->second].afterFinalFlush |= afterFinalFlush;
            return;
        }
        // Must come before the push, while the size is still the index the new state will get.
        index_[identity] = states_.size();
        states_.push_back({std::move(disk), static_cast<int>(cut), afterFinalFlush});
    }
    // Moves the states out but leaves the index behind, so it is meant as the last call on the
    // set.
    std::vector<CrashState> take() { return std::move(states_); }

private:
    std::map<std::string, size_t> index_;
    std::vector<CrashState> states_;
};

// A limit on the states of one cut, so that a record far larger than a save's
// ends the test instead of the machine.
constexpr long long kMaxStatesPerCut = 1 << 16;

}  // namespace

DiskPicture pictureOf(const std::string& path) {
    DiskPicture picture;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) throw std::runtime_error("cannot look at " + path);
    picture.root = status.st_ino;
    addToPicture(picture, path, status);
    return picture;
}

// Replaces the content of an existing folder. The picture's own root gives only its entries and
// its mode, not its owner. That mode is set at the end, since one without the write right could
// stop the filling.
void materialise(const DiskPicture& disk, const std::string& path, uid_t owner, gid_t group) {
    removeContent(path);
    Materialising m{disk, owner, group, {}};
    fill(m, disk.root, path);
    chmod(path.c_str(), disk.nodes.at(disk.root).mode);
}

// Reads one call from each line: its kind, then the fields of that kind separated by blanks. Names
// and data are in hex, so blanks and line ends inside them cannot split a line. An unknown kind or
// a missing field throws, since a replay with a gap would give wrong states.
std::vector<RecordedCall> parseRecord(const std::string& text) {
    std::vector<RecordedCall> calls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        RecordedCall call;
        std::string name;
        std::string toName;
        std::string bytes;
        words >> call.kind;
        if (call.kind == "create" || call.kind == "mkdir") {
            // The octal setting stays on for the rest of the stream, so the mode has to be the
            // last field read: 644 becomes 420. The next line has a fresh stream and starts in
            // decimal.
            words >> call.folder >> name >> call.inode >> std::oct >> call.flags;
        } else if (call.kind == "tmpfile") {
            words >> call.inode >> std::oct >> call.flags;
        } else if (call.kind == "write") {
            words >> call.inode >> call.offset >> bytes;
        } else if (call.kind == "truncate") {
            words >> call.inode >> call.offset;
        } else if (call.kind == "fallocate") {
            words >> call.inode >> call.flags >> call.offset >> call.length;
        } else if (call.kind == "fsync" || call.kind == "fdatasync") {
            words >> call.inode;
        } else if (call.kind == "link") {
            words >> call.inode >> call.folder >> name;
        } else if (call.kind == "rename") {
            words >> call.folder >> name >> call.toFolder >> toName >> call.flags;
        } else if (call.kind == "unlink") {
            words >> call.folder >> name >> call.flags;
        } else {
            throw std::runtime_error("a record line of no known call: " + line);
        }
        if (words.fail()) throw std::runtime_error("a record line cut short: " + line);
        call.name = fromHex(name);
        call.toName = fromHex(toName);
        call.bytes = fromHex(bytes);
        calls.push_back(std::move(call));
    }
    return calls;
}

std::string describeCall(const RecordedCall& call, const DiskPicture& before, const std::vector<RecordedCall>& calls) {
    std::map<unsigned long, std::string> names;
    for (const auto& [inode, node] : before.nodes) {
        // emplace keeps the first name found for an inode, so names from before the run win over
        // those made in it.
        for (const auto& [name, inner] : node.entries) names.emplace(inner, name);
    }
    for (const RecordedCall& other : calls) {
        if (other.kind == "create" || other.kind == "mkdir" || other.kind == "link") names.emplace(other.inode, other.name);
    }
    const auto nameOf = [&](unsigned long inode) {
        if (inode == before.root) return std::string("the root");
        const auto found = names.find(inode);
        return found != names.end() ? found->second : "inode " + std::to_string(inode);
    };
    std::ostringstream out;
    out << call.kind << " ";
    if (call.kind == "write") {
        out << nameOf(call.inode) << " " << call.bytes.size() << " bytes at " << call.offset;
    } else if (call.kind == "truncate") {
        out << nameOf(call.inode) << " to " << call.offset;
    } else if (call.kind == "rename") {
        out << call.name << " to " << call.toName;
    } else if (isNameChange(call)) {
        out << call.name << " in " << nameOf(call.folder);
    } else {
        out << nameOf(call.inode);
    }
    return out.str();
}

// Lists the states of a file system that brings name and size changes to disk in their order,
// while the data blocks of 4096 bytes written since a flush may each be old or new. For each cut
// it tries each allowed prefix of the ordered changes, and for each prefix all combinations of
// blocks and sizes.
std::vector<CrashState> ordered4KiBStates(const DiskPicture& before, const std::vector<RecordedCall>& calls) {
    constexpr long long kBlock = 4096;
    const Analysis a = analyse(before, calls);
    StateSet states;
    // The range includes both ends: 0 is a stop before the first call, and the number of calls is
    // a stop after the last.
    for (size_t k = 0; k <= calls.size(); ++k) {
        const bool afterFinalFlush = a.finalFlush >= 0 && k > static_cast<size_t>(a.finalFlush);
        // The ordered changes: a prefix of them, at least up to the last one
        // that a flush has made durable.
        std::vector<size_t> ordered;
        size_t leastDone = 0;
        for (size_t c = 0; c < k; ++c) {
            if (!isOrderedChange(a, calls, c)) continue;
            ordered.push_back(c);
            // A durable change pulls in the ones before it. If calls 2, 5 and 7 are ordered
            // changes and only 5 is covered, the prefixes tried have length 2 and 3, so call 2 is
            // on disk in both.
            if (covered(a, calls, c, k)) leastDone = ordered.size();
        }
        for (size_t prefix = leastDone; prefix <= ordered.size(); ++prefix) {
            std::vector<bool> done(calls.size(), false);
            for (size_t i = 0; i < prefix; ++i) done[ordered[i]] = true;
            const CutReplay cut = replayNames(before, calls, a, k, done);
            std::set<unsigned long> named;
            namedFiles(cut.disk, cut.disk.root, named);
            // Each named file's blocks written since its flush: old or new;
            // its size: as the ordered changes left it, or grown.
            struct Freedom {
                unsigned long inode;
                std::vector<long long> units;
                std::vector<long long> sizes;
            };
            std::vector<Freedom> freedoms;
            long long combinations = 1;
            for (const auto& [inode, history] : cut.files) {
                // A file without a name cannot be seen after the crash, so choices for it would
                // only multiply equal states.
                if (!named.contains(inode)) continue;
                Freedom freedom{inode, unitsWritten(history, kBlock), sizesReachable(history, kBlock)};
                // Each unit doubles the number and each reachable size multiplies it. A new file
                // with 5000 bytes written has two units and the sizes -1, 4096 and 5000, which
                // makes 4 * 3 = 12 states.
                combinations *= (1LL << freedom.units.size()) * static_cast<long long>(freedom.sizes.size());
                if (combinations > kMaxStatesPerCut) throw std::runtime_error("too many states at one cut for the model");
                freedoms.push_back(std::move(freedom));
            }
            for (long long n = 0; n < combinations; ++n) {
                // The number n is read digit by digit: one binary digit for each unit, then one
                // digit in the base of the size count. In the example of 12, n = 7 takes both
                // units as new, leaves 1, and so picks the size 4096; the file then shows only its
                // first 4096 bytes.
                long long rest = n;
                std::map<unsigned long, FileChoice> choices;
                for (const Freedom& freedom : freedoms) {
                    FileChoice& choice = choices[freedom.inode];
                    for (const long long u : freedom.units) {
                        if (rest % 2 == 1) choice.newUnits.insert(u);
                        rest /= 2;
                    }
                    const auto count = static_cast<long long>(freedom.sizes.size());
                    choice.reached = freedom.sizes[static_cast<size_t>(rest % count)];
                    rest /= count;
                }
                states.add(settleAll(cut, calls, choices, kBlock), k, afterFinalFlush);
            }
        }
    }
    return states.take();
}

// The files of a cut in the order in which the recorded calls first name
// them, then the others by inode: so that a seed draws the same states
// again whatever inode numbers the file system gave in the run.
std::vector<unsigned long> inCallOrder(const CutReplay& cut, const std::vector<RecordedCall>& calls) {
    std::vector<unsigned long> order;
    const auto add = [&](unsigned long inode) {
        // Folder inodes have no file history and are passed over. The search keeps each file at
        // its first place in the order.
        if (cut.files.contains(inode) && std::find(order.begin(), order.end(), inode) == order.end()) {
            order.push_back(inode);
        }
    };
    for (const RecordedCall& call : calls) add(call.inode);
    for (const auto& [inode, history] : cut.files) add(inode);
    return order;
}

// Draws states from a model without order among the changes: a later rename may be on disk while
// an earlier one is missing, unless a flush covers it. Data is settled in sectors of 512 bytes.
// Equal draws are merged, so the result may hold fewer states than `samples`.
std::vector<CrashState> weakerModelSample(const DiskPicture& before, const std::vector<RecordedCall>& calls,
                                          uint64_t seed, int samples) {
    constexpr long long kSector = 512;
    const Analysis a = analyse(before, calls);
    // The standard fixes this generator's sequence, but not that of its distributions. Taking the
    // low bit and the remainder directly gives the same draws with each standard library.
    std::mt19937_64 random(seed);
    const auto coin = [&] { return (random() & 1) != 0; };
    const auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    StateSet states;
    for (int sample = 0; sample < samples; ++sample) {
        const size_t k = below(calls.size() + 1);
        const bool afterFinalFlush = a.finalFlush >= 0 && k > static_cast<size_t>(a.finalFlush);
        // Each change that no flush has made durable is on disk or not.
        std::vector<bool> done(calls.size(), false);
        for (size_t c = 0; c < k; ++c) {
            // A covered change takes no draw from the generator. Adding, removing or reordering
            // draws here or below changes which states a seed stands for.
            if (isOrderedChange(a, calls, c)) done[c] = covered(a, calls, c, k) || coin();
        }
        const CutReplay cut = replayNames(before, calls, a, k, done);
        std::map<unsigned long, FileChoice> choices;
        for (const unsigned long inode : inCallOrder(cut, calls)) {
            const FileHistory& history = cut.files.at(inode);
            FileChoice& choice = choices[inode];
            for (const long long u : unitsWritten(history, kSector)) {
                if (coin()) choice.newUnits.insert(u);
            }
            const std::vector<long long> sizes = sizesReachable(history, kSector);
            // Drawn apart from the sectors, so the size may have grown over sectors whose data
            // never arrived; those read as zero bytes.
            choice.reached = sizes[below(sizes.size())];
        }
        states.add(settleAll(cut, calls, choices, kSector), k, afterFinalFlush);
    }
    return states.take();
}


// Follows the path from the root and skips empty parts, so "" and "/" both mean the root. The
// result lists the folder as name and size, such as "A.DAT:100 B.DAT:0". A folder inside it shows
// size 0, because its node holds no bytes.
std::string sketchOf(const DiskPicture& disk, const std::string& path) {
    unsigned long inode = disk.root;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty()) continue;
        const auto& entries = disk.nodes.at(inode).entries;
        const auto found = entries.find(part);
        if (found == entries.end()) return "<no " + path + ">";
        inode = found->second;
    }
    std::string out;
    for (const auto& [name, inner] : disk.nodes.at(inode).entries) {
        if (!out.empty()) out += " ";
        out += name + ":" + std::to_string(disk.nodes.at(inner).bytes.size());
    }
    return out;
}
