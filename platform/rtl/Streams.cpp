/*
 * Implements the streams declared in Streams.h. TStream supplies size, exact-transfer, copy and
 * seek-resolution logic on top of the three virtual primitives Read, Write and Seek, and each
 * subclass supplies those primitives over its own storage. TMemoryStream and TConstMemoryStream
 * keep their own position over a vector or a borrowed buffer. TFileStream hands position and size
 * to a POSIX descriptor. TSubStream maps its own position onto a window of another stream and
 * repositions that base before every transfer. The memory and window streams all resolve seeks
 * through SeekTarget, so they reject the same targets.
 */
#include "platform/rtl/Streams.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace rtl {

// ---------------------------------------------------------------------------------------
// TStream

int64_t TStream::GetSize()
{
    // The position is remembered so the probe to the end can be undone; at position 5 of a 20-byte
    // stream this returns 20 and leaves the position at 5.
    const int64_t position = Seek(0, soFromCurrent);
    const int64_t size = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    // Base behaviour for fixed-size streams; TMemoryStream and TFileStream override it.
    throw WriteError("Stream size cannot be changed");
}

int64_t TStream::BytesLeft()
{
    // Clamped so that a position moved past the end by Seek gives 0 rather than a negative count.
    const int64_t left = GetSize() - GetPosition();
    return left > 0 ? left : 0;
}

void TStream::ReadBuffer(void* buffer, size_t count)
{
    // A zero count never calls Read, so an empty transfer succeeds even at the end of the stream.
    if (count != 0 && Read(buffer, count) != count)
        throw ReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, size_t count)
{
    // A Write that moves fewer bytes raises here, including TConstMemoryStream's, which moves
    // none.
    if (count != 0 && Write(buffer, count) != count)
        throw WriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // Zero means the whole source: it is rewound and its full size taken, so an empty source
    // copies nothing and returns 0.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    if (count < 0)
        throw ReadError("Stream read error");
    // Copies in chunks of at most 64 KiB through one buffer sized to the smaller of count and a
    // chunk; 150000 bytes go as 65536, 65536 and 18928.
    constexpr size_t kChunk = size_t { 64 } * 1024;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, kChunk)));
    int64_t left = count;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, kChunk));
        // ReadBuffer throws if the source ends early, after the earlier chunks have already been
        // written here.
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= static_cast<int64_t>(n);
    }
    return count;
}

int64_t TStream::SeekTarget(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size)
{
    int64_t base = 0;
    switch (origin) {
    case soFromBeginning:
        base = 0;
        break;
    case soFromCurrent:
        base = position;
        break;
    case soFromEnd:
        base = size;
        break;
    default:
        throw ReadError("Invalid stream position");
    }
    int64_t target;
    // An overflowing sum and any negative target both raise before callers assign the result, so
    // their position stays as it was; offset -10 from the end of a 100-byte stream gives 90, while
    // offset -1 from the beginning raises.
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw ReadError("Invalid stream position");
    return target;
}

// ---------------------------------------------------------------------------------------
// TMemoryStream

size_t TMemoryStream::Read(void* buffer, size_t count)
{
    const int64_t size = GetSize();
    // A position past the end, set by Seek, reads nothing instead of underflowing size minus
    // position.
    if (m_position >= size || count == 0)
        return 0;
    // Copies at most what remains: 10 bytes asked at position 6 of an 8-byte stream give 2.
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - m_position));
    std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += static_cast<int64_t>(n);
    return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count)
{
    if (count == 0)
        return 0;
    // Done in uint64 so the sum of a non-negative position and count is exact unless it wraps,
    // which shows as end smaller than count.
    const uint64_t end = static_cast<uint64_t>(m_position) + count;
    if (end < count || end > m_data.max_size())
        throw WriteError("Out of memory while expanding memory stream");
    if (end > m_data.size()) {
        try {
            // Capacity at least doubles on each growth, so repeated small writes recopy the data
            // only a logarithmic number of times.
            if (end > m_data.capacity())
                m_data.reserve(std::max<size_t>(static_cast<size_t>(end), m_data.capacity() * 2));
            // resize zero-fills from the old size up to end, which is how a gap left by seeking
            // past the end becomes zero bytes; size 4, position 10 and a 2-byte write give size 12
            // with bytes 4 to 9 zero.
            m_data.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            // Allocation failures become the stream's own WriteError, so callers handle one error
            // type.
            throw WriteError("Out of memory while expanding memory stream");
        } catch (const std::length_error&) {
            throw WriteError("Out of memory while expanding memory stream");
        }
    }
    std::memcpy(m_data.data() + m_position, buffer, count);
    m_position = static_cast<int64_t>(end);
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // SeekTarget throws before the assignment, so a rejected seek keeps the old position; targets
    // past the end are accepted.
    m_position = SeekTarget(offset, origin, m_position, GetSize());
    return m_position;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0 || static_cast<uint64_t>(newSize) > m_data.max_size())
        throw WriteError("Out of memory while expanding memory stream");
    try {
        m_data.resize(static_cast<size_t>(newSize));
    } catch (const std::bad_alloc&) {
        throw WriteError("Out of memory while expanding memory stream");
    }
    // After truncation the position is pulled back to the new end; growing leaves it alone and
    // zero-fills the new bytes.
    if (m_position > newSize)
        m_position = newSize;
}

void TMemoryStream::Clear()
{
    m_data.clear();
    // shrink_to_fit asks for the storage itself back, not just for the contents to be dropped.
    m_data.shrink_to_fit();
    m_position = 0;
}

std::vector<uint8_t> TMemoryStream::Release()
{
    m_position = 0;
    // std::exchange moves the vector out and leaves an empty one behind.
    return std::exchange(m_data, {});
}

void TMemoryStream::Adopt(std::vector<uint8_t> bytes)
{
    m_data = std::move(bytes);
    m_position = 0;
}

void TMemoryStream::LoadFromStream(TStream& source)
{
    // Rewinding first makes the source's current position irrelevant, so the whole of it is
    // loaded.
    source.SetPosition(0);
    const int64_t size = source.GetSize();
    // Sizing the vector first lets ReadBuffer fill it in place; that call throws if the source
    // delivers less than its reported size.
    SetSize(size);
    m_position = 0;
    source.ReadBuffer(m_data.data(), m_data.size());
}

void TMemoryStream::SaveToStream(TStream& dest) const
{
    dest.WriteBuffer(m_data.data(), m_data.size());
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    // Only the low access bits of the mode take effect in TFileStream, so this opens read-only;
    // the file closes when it leaves scope, after loading or on a throw.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const
{
    // Hands the whole vector to ReplaceFile; the stream position plays no part.
    ReplaceFile(fileName, m_data);
}

// ---------------------------------------------------------------------------------------
// TConstMemoryStream

size_t TConstMemoryStream::Read(void* buffer, size_t count)
{
    const int64_t size = GetSize();
    if (m_position >= size || count == 0)
        return 0;
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - m_position));
    // Reads straight from the borrowed buffer, which was never copied.
    std::memcpy(buffer, m_data + m_position, n);
    m_position += static_cast<int64_t>(n);
    return n;
}

size_t TConstMemoryStream::Write(const void*, size_t)
{
    // Returning 0 makes WriteBuffer, and so CopyFrom into this stream, raise WriteError for any
    // nonzero count.
    return 0;
}

int64_t TConstMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    m_position = SeekTarget(offset, origin, m_position, GetSize());
    return m_position;
}

// ---------------------------------------------------------------------------------------
// TFileStream

namespace {

std::string ErrnoText(int error)
{
    // Turns an errno value into the system's message text.
    return std::error_code(error, std::generic_category()).message();
}

std::string NotAFile(mode_t mode)
{
    // Picks wording for a file type that is neither regular nor a directory from the stat mode
    // bits; unrecognised types get the generic sentence.
    if (S_ISFIFO(mode))
        return "It is a named pipe, not a file.";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "It is a device, not a file.";
    if (S_ISSOCK(mode))
        return "It is a socket, not a file.";
    return "It is not a file.";
}

// Moves `count` bytes in as many calls of `transfer` (read or write) as it takes, through
// interruptions by signals; stops early at the end of the file or an error. The bytes moved.
template <class Bytes, class Transfer> size_t TransferAll(Bytes* bytes, size_t count, Transfer transfer)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = transfer(bytes + done, count - done);
        // A call interrupted by a signal is retried; 0, which read returns at end of file, or any
        // other error ends the loop with the count so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : m_fileName(fileName)
{
    // O_CLOEXEC keeps the descriptor out of programs started with exec.
    int flags = O_CLOEXEC;
    // Create is recognised only when the high byte equals fmCreate exactly; otherwise the low two
    // bits choose access, with the share bits ignored and the unused value 3 falling to read-only.
    const bool create = (mode & 0xFF00) == fmCreate;
    if (create) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (mode & 0x0003) {
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
        }
    }
    // Opening a named pipe would wait for a writer that may never come: the open must not
    // block, so that such a name is refused below at once.
    if (!create)
        flags |= O_NONBLOCK;
    do {
        // The open is retried when a signal interrupts it; a created file gets 0666 filtered by
        // the process umask.
        m_fd = ::open(fileName.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        // errno is saved at once because building the message can call functions that change it.
        const int error = errno;
        throw FileOpenError((create ? "Cannot create file \"" : "Cannot open file \"") + fileName + "\". "
            + ErrnoText(error));
    }
    struct stat info { };
    // With fmCreate the file was just created or truncated, so no type check is made; a failed
    // fstat also skips the check.
    if (::fstat(m_fd, &info) != 0 || create)
        return;
    // A directory opens fine for reading but every read fails, and a pipe or a device never
    // ends: say so at once.
    std::string refusal;
    if (S_ISDIR(info.st_mode))
        refusal = ErrnoText(EISDIR);
    else if (!S_ISREG(info.st_mode))
        refusal = NotAFile(info.st_mode);
    // On refusal the descriptor is closed and FileOpenError raised; otherwise the fcntl after this
    // clears O_NONBLOCK so later reads and writes block normally.
    if (!refusal.empty()) {
        ::close(m_fd);
        // Reset so that no later close runs on a number the system may reuse.
        m_fd = -1;
        throw FileOpenError("Cannot open file \"" + fileName + "\". " + refusal);
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
}

TFileStream::~TFileStream()
{
    // Skips the -1 left when no descriptor is held.
    if (m_fd >= 0)
        ::close(m_fd);
}

size_t TFileStream::Read(void* buffer, size_t count)
{
    // TransferAll keeps calling read until count bytes arrive, so a short result means end of file
    // or a read error, which Read does not distinguish.
    return TransferAll(static_cast<uint8_t*>(buffer), count,
        [this](uint8_t* at, size_t size) { return ::read(m_fd, at, size); });
}

size_t TFileStream::Write(const void* buffer, size_t count)
{
    // Same loop for writing; a short count means write failed or stopped moving bytes.
    return TransferAll(static_cast<const uint8_t*>(buffer), count,
        [this](const uint8_t* at, size_t size) { return ::write(m_fd, at, size); });
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // Any origin other than the two named maps to SEEK_SET.
    int whence = SEEK_SET;
    if (origin == soFromCurrent)
        whence = SEEK_CUR;
    else if (origin == soFromEnd)
        whence = SEEK_END;
    const off_t result = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    // lseek rejects a negative target and leaves the offset unchanged, matching SeekTarget's rule;
    // targets past the end succeed.
    if (result < 0)
        throw ReadError("Invalid stream position");
    return static_cast<int64_t>(result);
}

int64_t TFileStream::GetSize()
{
    struct stat info { };
    // fstat gives the size without moving the file offset; only when it fails does the seek-based
    // base version run.
    if (::fstat(m_fd, &info) != 0)
        return TStream::GetSize();
    return static_cast<int64_t>(info.st_size);
}

void TFileStream::SetSize(int64_t newSize)
{
    // ftruncate cuts the file or extends it with zero bytes; negative sizes are refused before the
    // call.
    if (newSize < 0)
        throw WriteError("Stream write error");
    int result;
    do {
        result = ::ftruncate(m_fd, static_cast<off_t>(newSize));
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        throw WriteError("Stream write error: " + ErrnoText(errno));
    // The position is clamped as in TMemoryStream::SetSize.
    if (GetPosition() > newSize)
        SetPosition(newSize);
}

// ---------------------------------------------------------------------------------------
// TSubStream

TSubStream::TSubStream(TStream& base, int64_t offset, int64_t size)
    : m_base(base)
    , m_offset(offset < 0 ? 0 : offset)
    , m_size(size < 0 ? 0 : size)
{
    // Offset and size are floored at 0 and size is capped so offset plus size fits in int64;
    // offset INT64_MAX - 5 with size 100 keeps size 5.
    if (m_size > std::numeric_limits<int64_t>::max() - m_offset)
        m_size = std::numeric_limits<int64_t>::max() - m_offset;
}

int64_t TSubStream::GetSize()
{
    // The window is trimmed to what the base holds: base size 100, offset 80 and size 50 give 20;
    // base size 70 gives 0.
    const int64_t available = m_base.GetSize() - m_offset;
    return std::clamp<int64_t>(available, 0, m_size);
}

size_t TSubStream::Clamp(size_t count, int64_t limit) const
{
    // Nothing moves from a position at or past the limit, including one seeked beyond it.
    if (m_position >= limit)
        return 0;
    // count is capped at INT64_MAX before the signed conversion; count 10 at position 45 with
    // limit 50 gives 5.
    return static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(std::min<size_t>(count, INT64_MAX)), limit - m_position));
}

template <class Transfer> size_t TSubStream::Within(size_t count, Transfer transfer)
{
    // The limit is the nominal window size, not GetSize, so a write may extend the base inside the
    // window while a read stops where the base ends.
    const size_t n = Clamp(count, m_size);
    if (n == 0)
        return 0;
    // The base is repositioned before each transfer because other users of it, or another window
    // on it, may have moved it.
    m_base.SetPosition(m_offset + m_position);
    const size_t done = transfer(n);
    // Only the bytes actually moved advance the window's position.
    m_position += static_cast<int64_t>(done);
    return done;
}

size_t TSubStream::Read(void* buffer, size_t count)
{
    return Within(count, [&](size_t n) { return m_base.Read(buffer, n); });
}

size_t TSubStream::Write(const void* buffer, size_t count)
{
    return Within(count, [&](size_t n) { return m_base.Write(buffer, n); });
}

int64_t TSubStream::Seek(int64_t offset, TSeekOrigin origin)
{
    // Seeks resolve against the trimmed size from GetSize.
    m_position = SeekTarget(offset, origin, m_position, GetSize());
    return m_position;
}

} // namespace rtl
