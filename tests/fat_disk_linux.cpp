#include "tests/fat_disk_linux.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace sail::testing {
namespace {

namespace fs = std::filesystem;

bool isFuseMount(const fs::path& path) {
  struct statfs st {};
  return ::statfs(path.c_str(), &st) == 0 && st.f_type == FUSE_SUPER_MAGIC;
}

bool isExfat(fatDriver driver) {
  return driver == fatDriver::exfatFuse || driver == fatDriver::kernelExfat;
}

// A free loop device backed by `image`, opened: its descriptor and path, or -1 with errno set.
// The kernel detaches it once nothing holds it any more: neither this descriptor nor a mount.
int attachLoop(const fs::path& image, std::string& device) {
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return -1;
  const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  int attached = -1;
  for (int attempt = 0; backing >= 0 && attached < 0 && attempt < 8; ++attempt) {
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) break;
    device = "/dev/loop" + std::to_string(number);
    const int loop = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) continue;
    loop_config config{};
    config.fd = static_cast<__u32>(backing);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    // Another process may have taken the same free device first: then try the next one.
    if (::ioctl(loop, LOOP_CONFIGURE, &config) == 0) {
      attached = loop;
    } else {
      ::close(loop);
    }
  }
  const int code = errno;
  if (backing >= 0) ::close(backing);
  ::close(control);
  errno = code;
  return attached;
}

}  // namespace

int runCommand(const std::vector<std::string>& command) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : command) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string driverName(fatDriver driver) {
  switch (driver) {
    case fatDriver::exfatFuse:
      return "exfatFuse";
    case fatDriver::fusefat:
      return "fusefat";
    case fatDriver::kernelVfat:
      return "kernelVfat";
    case fatDriver::kernelExfat:
      return "kernelExfat";
  }
  return "unknown";
}

fatDisk::fatDisk(fatDriver driver, std::uintmax_t bytes)
    : image_(dir_.path() / "disk.img"), mountPoint_(dir_.path() / "mnt") {
  mounted_ = prepare(driver, bytes) && mount(driver);
}

fatDisk::~fatDisk() {
  // A FUSE driver ends once its file system is unmounted, and the loop device goes with the
  // last holder.
  if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) {
    (void)::umount2(mountPoint_.c_str(), MNT_DETACH);
  }
  if (loop_ >= 0) ::close(loop_);
}

bool fatDisk::refuse(std::string why) {
  why_ = std::move(why);
  return false;
}

bool fatDisk::prepare(fatDriver driver, std::uintmax_t bytes) {
  if (::geteuid() != 0) return refuse("mounting needs root");
  const bool fuse = driver == fatDriver::exfatFuse || driver == fatDriver::fusefat;
  if (fuse && ::access("/dev/fuse", R_OK | W_OK) != 0) return refuse("no /dev/fuse");
  fs::create_directory(mountPoint_);
  std::ofstream(image_).close();
  fs::resize_file(image_, bytes);
  const std::vector<std::string> format =
      isExfat(driver) ? std::vector<std::string>{"mkfs.exfat", image_.string()}
                      : std::vector<std::string>{"mkfs.vfat", "-F", "32", image_.string()};
  if (runCommand(format) != 0) return refuse(format[0] + " failed or is missing");
  return true;
}

bool fatDisk::mount(fatDriver driver) {
  if (driver == fatDriver::fusefat) {
    return mountWith({"fusefat", "-o", "rw+", image_.string(), mountPoint_.string()});
  }
  // The exFAT drivers want a block device (the FUSE one whenever root runs it).
  loop_ = attachLoop(image_, loopDevice_);
  if (loop_ < 0) return refuse(std::string("no loop device: ") + std::strerror(errno));
  if (driver == fatDriver::exfatFuse) {
    return mountWith({"mount.exfat-fuse", loopDevice_, mountPoint_.string()});
  }
  // As a desktop mounts a stick: names in UTF-8, short names kept as written.
  const bool vfat = driver == fatDriver::kernelVfat;
  const char* type = vfat ? "vfat" : "exfat";
  const char* options = vfat ? "utf8,shortname=mixed" : "iocharset=utf8";
  if (::mount(loopDevice_.c_str(), mountPoint_.c_str(), type, 0, options) != 0) {
    return refuse(std::string("the kernel does not mount ") + type + ": " + std::strerror(errno));
  }
  return true;
}

bool fatDisk::mountWith(const std::vector<std::string>& command) {
  if (runCommand(command) != 0) return refuse(command[0] + " failed or is missing");
  if (!eventually([&] { return isFuseMount(mountPoint_); })) {
    return refuse(command[0] + " did not mount");
  }
  return true;
}

}  // namespace sail::testing
