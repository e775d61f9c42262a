#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "databank/text.h"
#include "platform/file_system.h"
#include "platform/services.h"

namespace databank {

class SwapHold;
// What the caches keep and compare (caches.h): only this library's own files see inside.
struct Caches;
struct FileStamp;
struct TakenStamp;

// The databank library. A databank is a text file of key=value lines (CR LF written after every
// line; CR LF or a lone CR ends a line when reading, a lone LF stays inside the line). Databanks are
// named by a full path (it holds ":", such as "C:\FileLoc") or by a name under the program's
// directory (ResolvePath).
//
// Errors: no operation traps a failure. The first failing step throws platform::Failure and ends
// the operation; what was already written stays written. A missing databank or key is no failure:
// reading it gives the empty text.
//
// One object owns the module state for the whole run: a program makes one, a test makes a fresh one.
class Data
{
  public:
    explicit Data(platform::Services services);
    ~Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    // --- Module state, paths and trace (paths_and_trace.cpp) ---------------------------------

    // The databank that locates everything else; its key "Temporary path" belongs to this library.
    static constexpr const char* LocationDatabank = "C:\\FileLoc";

    // The file path of a databank name: a name holding ":" stands for itself, any other is put
    // under RunPath; a result beginning with "\" gets TempDir in front. Runs InitDatabank on the
    // first resolution of the run. Remembers the last name resolved (unless CachingOff).
    std::string ResolvePath(const std::string& name);
    // A resolved path that names no databank file: the empty text, or one ending with "\" (a
    // directory). Operations on a databank leave such a path alone.
    static bool namesNoFile(std::string_view path);
    // Settles TempDir ("Temporary path" of the location databank, else OLM, TEMP, TMP, else the
    // program's directory, or for an installed program the user's state directory for MOXDESK;
    // written back when the location databank had none) and RunPath.
    void InitDatabank();
    // Appends one line, "MM-DD-YYYY HH:MM:SS" + fraction + "| " + text + CR LF, to the trace log,
    // opening and closing the log for it. The log is Database_IO.log where the program's own log
    // goes: in the program's directory when the program is not installed and that directory takes
    // the file, else in the user's state directory for MOXDESK, made when missing; the place is settled
    // once, by StartTrace or the first line. Throws Failure when the line cannot be written. The
    // operations' own trace lines never fail them: a line that cannot be written is dropped.
    void TraceLog(const std::string& text);
    // Starts a fresh trace log where TraceLog writes (keeping the old one as Database_IO.log.x when
    // keepOld) and switches tracing on. Throws Failure when the old log cannot be deleted or moved.
    void StartTrace(bool keepOld);

    const std::string& TempDir() const { return m_tempDir; }
    const std::string& RunPath() const { return m_runPath; }
    bool TracingOn() const { return m_tracingOn; }
    bool CachingOff() const { return m_cachingOff; }
    bool WriteCachingOff() const { return m_writeCachingOff; }
    void setCachingOff(bool off) { m_cachingOff = off; }
    void setWriteCachingOff(bool off) { m_writeCachingOff = off; }

    platform::Services& services() { return m_services; }

    // --- Lines and numbers of the format (text.cpp) ------------------------------------------

    // The text before the first "=", trimmed of blanks. Throws Failure(InvalidArgument) for a line
    // without "=".
    static std::string KeyOfLine(const std::string& line);
    // The text after the first "=", trimmed of blanks; a line without "=" gives itself trimmed.
    static std::string ValueOfLine(const std::string& line);
    // The number at the start of text: blanks, tabs and line feeds ignored; sign, decimals, E or D
    // exponent, or &H / &O digits read as a 32-bit pattern (&HFFFFFFFF is -1); rounded half to
    // even. No number gives 0. Throws Failure(InvalidArgument) when it does not fit 32 bits.
    static std::int32_t LeadingNumber(const std::string& text);
    // LeadingNumber from the first character below "A" on (digits, blank, "-", ...); 0 when none.
    static std::int32_t TrailingNumber(const std::string& text);

    // --- Reading (query.cpp) -----------------------------------------------------------------

    // The value of the first entry whose key matches (trimmed, regardless of case), trimmed; the
    // empty text when the databank, the key or the value is missing or an argument is empty. An
    // entry found with an empty value is removed from the file.
    std::string Query(const std::string& name, const std::string& key);
    // Query of each key in turn, giving each value to take as it is found and stopping after the
    // first for which take gives false: the same values, trace lines, cache records and removals
    // of empty entries as calling Query for the keys one after the other with nothing between, and
    // the same failure (thrown, once the keys before it were given). Where Query would scan the
    // file for each key, one pass serves them all, for as long as the file's metadata stays as it
    // was at that pass and no removal came between.
    void QueryEach(const std::string& name, std::span<const std::string> keys,
                   const std::function<bool(const std::string&)>& take);
    // Every entry of the databank in file order, key and value trimmed; entries whose value is
    // empty count as none. A databank that does not exist has none.
    std::vector<LineEntry> Entries(const std::string& name);
    // Every line of the databank in file order, split as Query reads them; none when no ordinary
    // file exists at its path. Changes nothing (unlike Query, it leaves empty entries in place).
    std::vector<std::string> ReadLines(const std::string& name);
    // The lines ReadLines gives, each handed to take as it is read, until take gives false: for a
    // caller that looks at each line once and keeps none.
    void ForEachLine(const std::string& name, const std::function<bool(const std::string&)>& take);

    // --- Writing (set.cpp, in_place.cpp, swap_file.cpp) --------------------------------------

    // Adds, replaces or (for a value empty after trimming) removes a key. Appends or overwrites in
    // place where it can, else rewrites the file under the swap-file guard. Throws
    // Failure(InvalidArgument) for a key holding "=", CR or LF or a value holding CR or LF, and
    // Failure(Busy) when a live writer holds the databank past the wait.
    void Set(const std::string& name, const std::string& key, const std::string& value);
    // Set with an empty value.
    void RemoveEntry(const std::string& name, const std::string& key);
    // Rewrites the databank in one crash-safe step under the swap-file guard: the present lines
    // that keepLine accepts, in order, then newLines, each ended by CR LF. The new file is written
    // beside the old one and put in its place at once, so readers see the old databank or the new
    // one, never a part of either. Throws Failure(InvalidArgument) for a new line holding CR or LF.
    void RewriteLines(const std::string& name, const std::function<bool(const std::string&)>& keepLine,
                      const std::vector<std::string>& newLines);
    // RewriteLines with the new lines made as they are written (gathered into writes of about
    // 64 KiB), so that a large content is never held whole: newLines is called once. A new line
    // holding CR or LF throws Failure(InvalidArgument) and leaves the databank as it was. Only when
    // no file stands at the databank's path are the lines gathered and written at once.
    void RewriteLinesFrom(const std::string& name, const std::function<bool(const std::string&)>& keepLine,
                          const LineSource& newLines);
    // The swap-file path of a resolved databank path, given at a moment when no file stands there:
    // waits while another writer holds it (see swap_file.cpp for the guard's rules). Throws
    // Failure(Busy) when a live writer holds it past the wait. Writers of this library take the
    // swap file with rewriteUnderSwap instead, which keeps it locked for the whole write.
    std::string AllocateSwap(const std::string& path);
    // Runs work holding the databank's swap-file guard throughout, so that what work reads of the
    // databank stays true until its writes (Set and the others, which borrow the guard) are done:
    // for a write that may go only while the databank still holds what was read. Throws
    // Failure(Busy) when a live writer holds the databank past the wait, and what work throws.
    void holdGuardWhile(const std::string& name, const std::function<void()>& work);

    // --- Serial entries (serial_entries.cpp) -------------------------------------------------
    // A list is keyed prefix + 1, prefix + 2, ... without gaps; an empty value counts as free.

    // The key (as the file spells it) of the last entry whose value equals value (both trimmed,
    // regardless of case) and whose key contains the trimmed prefix anywhere, regardless of case;
    // "" when none or no databank.
    std::string FindSerial(const std::string& name, const std::string& prefix, const std::string& value);
    // LeadingNumber of FindSerial's key after as many characters as prefix has; 0 when none.
    std::int32_t SerialOf(const std::string& name, const std::string& prefix, const std::string& value);
    // The key of the last entry whose untrimmed value contains the trimmed text, regardless of case.
    std::string FindEntry(const std::string& name, const std::string& text);
    // The smallest n from 1 whose key prefix + n (prefix untrimmed) holds no value.
    std::int32_t NextFreeSerial(const std::string& name, const std::string& prefix);
    // Sets prefix + NextFreeSerial to value (an empty value writes nothing), holding the swap-file
    // guard from the search for the number to the write, so that two writers never take one number.
    void AppendSerial(const std::string& name, const std::string& prefix, const std::string& value);
    // Removes trimmed prefix + number, then appends that key with value untrimmed, under one hold of
    // the swap-file guard, creating the databank when missing. number is not changed. Throws
    // Failure(InvalidArgument) for a value holding CR or LF.
    void SimpleAddSerial(const std::string& name, const std::string& prefix, const std::string& value,
                         std::int32_t& number);
    // Removes the highest-numbered entry of the list whose value equals value (trimmed, regardless
    // of case) and moves the list's last entry into its place; changes nothing when no entry of the
    // list holds the value. Holds the swap-file guard from the first read of the list to the last write.
    void RemoveSerial(const std::string& name, const std::string& prefix, const std::string& value);
    // Rewrites the databank (crash-safe, under the swap-file guard) without the lines whose key
    // contains the trimmed prefix, regardless of case; every other line stays as it was.
    void RemoveAllSerials(const std::string& name, const std::string& prefix);

    // --- Line access (line_access.cpp) -------------------------------------------------------

    // The entry on line number (lines counted from 1, every line counts); the empty entry when the
    // line holds no "=", lies outside the file, or the databank is missing or empty.
    LineEntry QueryByLineNumber(const std::string& name, std::int32_t number);
    // The number of lines, not counting an empty last line. Throws Failure(NotFound) for a
    // databank that does not exist.
    std::int32_t CountLines(const std::string& name);

    // --- Creating and deleting databanks and request files (create_delete.cpp) ---------------

    // Makes a missing databank holding "INTERNAL FLAG = EXISTS!" and "TDS = HH:MM:SS MM-DD-YYYY"
    // (never replacing a file another program made meanwhile); gives an existing one the markers it
    // lacks ("TDS" then its last change as DD.MM.YYYY HH:MM:SS). Throws Failure(InvalidArgument)
    // when the name resolves to no file path.
    void CreateDatabank(const std::string& name);
    // Deletes the databank's file, or only sets "INTERNAL FLAG" to "DELETED!" when its
    // "Unreal delete" is YES (trimmed, any case). A missing databank is no failure.
    void DeleteDatabank(const std::string& name);
    // The full path of the first numbered file ("1", "2", ...) in dir that does not exist yet.
    std::string FreeNumberedFile(const std::string& dir);
    // FreeNumberedFile's name, taken for this writer by creating the file empty and exclusively, so
    // that writers sharing dir never write into one file; a number taken in between, or held by a
    // directory or hidden file, is passed over. A new request is named this way: while it is empty
    // or lacks its last key, readers see it as incomplete.
    std::string ClaimNumberedFile(const std::string& dir);

    // --- Caches (caches.cpp) -----------------------------------------------------------------

    // Empties every slot of the five rings and sets their indexes to 0.
    void ClearCaches();
    // Empties the slots that belong to text (a resolved path, a databank name, a key or a prefix);
    // leaves text trimmed and upper-cased.
    void ForgetCached(std::string& text);

  private:
    // --- Trace (paths_and_trace.cpp) ---------------------------------------------------------

    // TraceLog for the operations, dropping a line that cannot be written.
    void trace(const std::string& text);
    // The trace log's path, settled on the first call (see TraceLog).
    const std::string& traceLogPath();
    // Where the program's own files go when nothing else names a place: its directory, or the
    // user's state directory for an installed program. Throws Failure.
    std::string ownFilesFallback();

    // --- Reading (query.cpp) -----------------------------------------------------------------

    // The databank file at path opened for reading, or nothing when no ordinary file stands there
    // (another program may remove it between the test and the opening; it then holds no entry).
    static std::unique_ptr<platform::File> openIfPresent(platform::FileSystem& files,
                                                         const std::string& path);
    // The scans of the keys of one Query or QueryEach, each pass serving every key still to come.
    class KeyScans;
    // QueryEach over scans.
    void queryEach(const std::string& name, KeyScans& scans,
                   const std::function<bool(const std::string&)>& take);
    // Query of keys[index] of scans.
    std::string queryKey(const std::string& name, std::size_t index, KeyScans& scans);

    // --- Writing (set.cpp, in_place.cpp, swap_file.cpp) --------------------------------------

    // What one call of Set did, gathered for its trace lines and its write-cache record.
    struct SetProgress
    {
        // The methods the call went through, in the words its trace line uses.
        std::string methods;
        // The value as written: as passed, or padded by an inscription.
        std::string valueWritten;
        // Bytes an inscription changed; none when the call did not inscribe.
        std::optional<int> inscribed;
        // File numbers of a rewrite: the new databank file and the swap file.
        std::optional<int> newFileNumber;
        std::optional<int> swapFileNumber;
    };

    // Set once the arguments passed its refusal.
    void writeKey(const std::string& name, const std::string& key, const std::string& value);
    // RemoveEntry of a key that a read found in the file. Set's refusal of keys does not apply: the
    // file itself holds the key (one with a lone LF in it, say), and a removal writes no line of it.
    void removeFoundEntry(const std::string& name, const std::string& key);
    // Stores TempDir as "Temporary path" of the location databank, which had no value for it
    // (InitDatabank).
    void writeBackTempDir();
    // Removes the entry of key, which Query found with an empty value.
    void removeEmptyEntry(const std::string& name, const std::string& key);
    // Appends, inscribes or finds the value already recorded (true), or reports that the value
    // does not fit the old one's room (false, nothing written).
    bool WriteInPlace(const std::string& path, const std::string& key, const std::string& value,
                      SetProgress& progress);
    void StandardWrite(const std::string& path, const std::string& key, const std::string& value,
                       SetProgress& progress);

    // File numbers of a rewrite: the file that took the new content and the swap file (0 when the
    // temporary directory could hold none).
    struct RewriteNumbers
    {
        int newFile = 0;
        int swapFile = 0;
    };
    // Rewrites the databank file at path while holding its swap file: the lines that keepLine
    // accepts, in order, each ended by CR LF, then the lines newLines gives, each ended by CR LF
    // (a new line holding CR or LF throws Failure(InvalidArgument) before the databank changes).
    // The new content is written beside the databank and put in its place at once, so readers
    // and a writer stopped at any moment leave it complete, old or new. When no file stands at
    // path once the swap file is held, the new lines alone are appended in one write (creating the
    // file) and nothing is given back.
    std::optional<RewriteNumbers> rewriteUnderSwap(const std::string& path,
                                                   const std::function<bool(const std::string&)>& keepLine,
                                                   const LineSource& newLines);
    // rewriteUnderSwap with lastLine as the one new line, none when it is empty.
    std::optional<RewriteNumbers> rewriteUnderSwap(const std::string& path,
                                                   const std::function<bool(const std::string&)>& keepLine,
                                                   const std::string& lastLine);

    enum class SwapWait {
        Traced, // the swap file of a rewrite: traces its wait and its allocation
        Quiet,  // the swap file of an in-place write
    };
    // Waits for and takes the swap file of path (exclusive create and kernel lock); an empty hold
    // when the temporary directory is missing or unusable.
    SwapHold takeSwap(const std::string& path, SwapWait wait);
    // Runs work holding the swap file of path throughout, so that what work reads of the databank
    // stays true until its writes are done; the writes inside borrow the swap file (takeSwap gives
    // it back to them). work runs unguarded where path names no file or no swap file can be held.
    void holdSwapThroughout(const std::string& path, const std::function<void()>& work);
    std::string swapPathOf(const std::string& path);
    // Moves the swap file seen out of the way when no live process holds it (kept under a name
    // with the time in it); Changed when another file stands there by now.
    enum class StaleTest { MovedAside, Live, Changed };
    StaleTest moveAsideIfStale(const std::string& swapPath, const platform::FileStat& seen);

    // --- Creating and deleting (create_delete.cpp) -------------------------------------------

    // The file of dir named by number.
    static std::string numberedFile(const std::string& dir, std::int32_t number);
    // The first number from first on whose file in dir does not exist yet.
    std::int32_t freeNumberFrom(const std::string& dir, std::int32_t first);

    // --- Caches (caches.cpp) -----------------------------------------------------------------

    // The stamp by which the caches notice that the file at path changed; fails when no file is there.
    TakenStamp stampOf(const std::string& path);
    // Query's hooks. stamp is the one Query took of the file at path. unchangedStamp is
    // that stamp when the file was only read since; without it the stamp is taken anew.
    std::optional<std::string> cachedQuery(const std::string& path, const FileStamp& stamp,
                                           const std::string& key, bool& fromWriteCache);
    void recordQuery(const std::string& name, const std::string& key, const std::string& value,
                     const std::optional<TakenStamp>& unchangedStamp);
    bool writeAlreadyCached(const std::string& path, const std::string& key, const std::string& value);
    // Records a write of key's value into the file at path, unless no file stands there any more.
    void recordWrite(const std::string& path, const std::string& key, const std::string& value);

    // Serial and line cache hooks. name is the databank name as the caller passed it,
    // path its resolved file, which exists.
    std::optional<std::int32_t> cachedNextFreeSerial(const std::string& name, const std::string& path,
                                                     const std::string& prefix);
    void recordNextFreeSerial(const std::string& name, const std::string& path, const std::string& prefix,
                              std::int32_t next);
    std::optional<LineEntry> cachedLine(const std::string& name, const std::string& path,
                                        std::int32_t number);
    void recordLine(const std::string& name, const std::string& path, std::int32_t number,
                    const LineEntry& entry);
    std::optional<std::int32_t> cachedLineCount(const std::string& name, const std::string& path);
    void recordLineCount(const std::string& name, const std::string& path, std::int32_t count);

    platform::Services m_services;

    // The swap file that holdSwapThroughout holds while its work runs.
    struct HeldSwap
    {
        std::string path;
        platform::File* file = nullptr;
    };
    std::optional<HeldSwap> m_heldSwap;

    std::string m_tempDir;
    std::string m_runPath;
    bool m_tracingOn = false;
    std::optional<std::string> m_traceLogPath;
    bool m_writeCachingOff = false;
    bool m_cachingOff = false;
    bool m_initializing = false;
    std::string m_memoName;
    std::string m_memoPath;
    // The five rings and the parsed databanks, kept apart so that users of this header do not
    // compile the caches' internals.
    std::unique_ptr<Caches> m_caches;
};

} // namespace databank
