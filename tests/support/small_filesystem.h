// A small filesystem of the test's own, for the faults of a full disk: a memory filesystem of a
// few kilobytes and file entries mounted on a folder, private to the test process where the
// system lets it be, and unmounted when the object ends. Mounting needs the superuser (as CI
// runs); elsewhere the object says why it could not, and the test skips with that message.
// A file-size limit is the other fault that any user can set up: FileSizeLimit.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace kvxtest {

class SmallFilesystem {
public:
    // bytes of room and entries file entries (0: the system's default for the room).
    SmallFilesystem(const std::filesystem::path& at, std::size_t bytes, std::size_t entries = 0)
        : at_(at)
    {
        std::error_code ec;
        std::filesystem::create_directories(at_, ec);
        privateMounts();
        std::string options = "size=" + std::to_string(bytes);
        if (entries != 0)
            options += ",nr_inodes=" + std::to_string(entries);
        if (::mount("kvxtest", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            whyNot_ = std::string("no small filesystem can be mounted here (") +
                      std::strerror(errno) + "); it needs the superuser";
        else
            mounted_ = true;
    }
    ~SmallFilesystem()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }

    // Fills what room is left with a file of its own, leaving about leave bytes free; the
    // writers tested afterwards find the disk full once they have written that much.
    void fill(std::size_t leave)
    {
        fill();
        const std::filesystem::path filler = at_ / "FILLER";
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(filler, ec);
        if (!ec)
            std::filesystem::resize_file(filler, size > leave ? size - leave : 0, ec);
    }

    // Fills what room is left with a file of its own, which unfill() then removes; the writers
    // tested afterwards find the disk full.
    void fill()
    {
        const std::string filler = (at_ / "FILLER").string();
        std::ofstream out(filler, std::ios::binary | std::ios::app);
        const std::string block(512, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())))
            out.flush();
        out.clear();
        for (int i = 0; i < 512 && out.put('f'); ++i)
            out.flush();
    }
    // Gives the room back.
    void unfill()
    {
        std::error_code ec;
        std::filesystem::remove(at_ / "FILLER", ec);
    }

private:
    // Mounts made after this are the process's own, gone when it ends even if it ends early; a
    // process that cannot have its own (threads already running) mounts where all can see, and
    // unmounts at the end.
    static void privateMounts()
    {
        static const bool done = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return false;
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        (void)done;
    }

    std::filesystem::path at_;
    bool mounted_ = false;
    std::string whyNot_;
};

// A limit on the size of the files this process writes, with the signal that passing it sends
// ignored so that the write fails with EFBIG instead; the old limit and handler come back when
// the object ends.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (set_)
            ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool set() const { return set_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool set_ = false;
};

}  // namespace kvxtest
