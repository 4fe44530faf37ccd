// ReadExifDate on any bytes: it must stay inside its buffers, end, and read the same date from a
// file as from memory (the file is read through a window of its own).
#include "slideshow/exif_date.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

int MemoryFile()
{
    static int fd = memfd_create("exif-fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string fromMemory = ReadExifDateFromMemory(data, size);
    if (fromMemory.size() > 1023) __builtin_trap();

    int fd = MemoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
    std::string fromFile = ReadExifDate("/proc/self/fd/" + std::to_string(fd));
    if (fromFile != fromMemory) __builtin_trap();
    return 0;
}
