// The C library functions through which the library enters the kernel, defined here so that the
// library (loaded later, with this program's symbols before the C library's) calls these, which
// count the call and pass it on to the C library's own. Kept apart from the system headers: the
// definitions take the arguments as the C library does, without its declarations.
#include <dlfcn.h>

#include <cstdarg>
#include <cstddef>

#include "syscall_count_hooks.h"

namespace {

using bench::CallKind;

template <typename F>
F Real(F* cache, const char* name) {
  if (*cache == nullptr) *cache = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  return *cache;
}

// Counts `n` calls of `kind` (or of the port's kind when the descriptor is the port's).
void Note(CallKind kind, int n = 1) {
  if (bench::CountingThread()) bench::CountCall(kind, n);
}
void NoteFd(int fd, CallKind portKind, CallKind otherKind) {
  if (bench::CountingThread()) bench::CountCall(bench::IsPortDescriptor(fd) ? portKind : otherKind, 1);
}

}  // namespace

#define PASS_ON(type, name, params, args, note) \
  extern "C" type name params {                 \
    static type(*real) params = nullptr;        \
    note;                                       \
    return Real(&real, #name) args;             \
  }

using ssize = long;
using size = unsigned long;

PASS_ON(ssize, read, (int fd, void* b, size n), (fd, b, n), NoteFd(fd, CallKind::PortRead, CallKind::File))
PASS_ON(ssize, write, (int fd, const void* b, size n), (fd, b, n),
        NoteFd(fd, CallKind::PortWrite, CallKind::File))
PASS_ON(int, poll, (void* fds, unsigned long n, int t), (fds, n, t), Note(CallKind::PortControl))
PASS_ON(int, ppoll, (void* fds, unsigned long n, const void* t, const void* m), (fds, n, t, m),
        Note(CallKind::PortControl))
PASS_ON(int, tcgetattr, (int fd, void* t), (fd, t), Note(CallKind::PortControl))
PASS_ON(int, tcsetattr, (int fd, int a, const void* t), (fd, a, t), Note(CallKind::PortControl))
PASS_ON(int, tcflush, (int fd, int q), (fd, q), Note(CallKind::PortControl))
PASS_ON(int, isatty, (int fd), (fd), Note(CallKind::PortControl))
PASS_ON(int, close, (int fd), (fd), Note(CallKind::File))
PASS_ON(int, flock, (int fd, int op), (fd, op), Note(CallKind::File))
PASS_ON(long, lseek, (int fd, long o, int w), (fd, o, w), Note(CallKind::File))
PASS_ON(int, fstat, (int fd, void* st), (fd, st), Note(CallKind::File))
PASS_ON(int, stat, (const char* p, void* st), (p, st), Note(CallKind::File))
PASS_ON(int, lstat, (const char* p, void* st), (p, st), Note(CallKind::File))
PASS_ON(int, statx, (int d, const char* p, int f, unsigned m, void* st), (d, p, f, m, st),
        Note(CallKind::File))
PASS_ON(int, fsync, (int fd), (fd), Note(CallKind::File))
PASS_ON(int, ftruncate, (int fd, long l), (fd, l), Note(CallKind::File))
PASS_ON(int, rename, (const char* a, const char* b), (a, b), Note(CallKind::File))
PASS_ON(int, mkdir, (const char* p, unsigned m), (p, m), Note(CallKind::File))
PASS_ON(int, rmdir, (const char* p), (p), Note(CallKind::File))
PASS_ON(int, unlink, (const char* p), (p), Note(CallKind::File))
PASS_ON(int, link, (const char* a, const char* b), (a, b), Note(CallKind::File))
PASS_ON(ssize, readlink, (const char* p, char* b, size n), (p, b, n), Note(CallKind::File))
PASS_ON(char*, getcwd, (char* b, size n), (b, n), Note(CallKind::File))
PASS_ON(int, chdir, (const char* p), (p), Note(CallKind::File))
PASS_ON(int, fsetxattr, (int fd, const char* n, const void* v, size s, int f), (fd, n, v, s, f),
        Note(CallKind::File))
PASS_ON(ssize, fgetxattr, (int fd, const char* n, void* v, size s), (fd, n, v, s), Note(CallKind::File))
PASS_ON(int, futimens, (int fd, const void* t), (fd, t), Note(CallKind::File))
PASS_ON(void*, fopen, (const char* p, const char* m), (p, m), Note(CallKind::File))
PASS_ON(size, fread, (void* b, size s, size n, void* f), (b, s, n, f), Note(CallKind::File))
PASS_ON(int, fclose, (void* f), (f), Note(CallKind::File))
PASS_ON(int, closedir, (void* d), (d), Note(CallKind::File))
PASS_ON(int, nanosleep, (const void* a, void* b), (a, b), Note(CallKind::Wait))
PASS_ON(int, clock_nanosleep, (int c, int f, const void* a, void* b), (c, f, a, b), Note(CallKind::Wait))
PASS_ON(int, sched_yield, (), (), Note(CallKind::Wait))
PASS_ON(int, pthread_cond_wait, (void* c, void* m), (c, m), Note(CallKind::Wait))
PASS_ON(int, pthread_cond_timedwait, (void* c, void* m, const void* t), (c, m, t), Note(CallKind::Wait))

// opendir opens and reads the folder's status; its first readdir reads the first entries.
PASS_ON(void*, opendir, (const char* p), (p), Note(CallKind::File, 3))

// A readdir that ends the folder has read it again to find nothing more.
extern "C" void* readdir(void* d) {
  static void* (*real)(void*) = nullptr;
  void* entry = Real(&real, "readdir")(d);
  if (entry == nullptr) Note(CallKind::File);
  return entry;
}

extern "C" int open(const char* path, int flags, ...) {
  static int (*real)(const char*, int, ...) = nullptr;
  unsigned mode = 0;
  if (flags & (0100 | 020200000)) {  // O_CREAT, O_TMPFILE
    va_list a;
    va_start(a, flags);
    mode = va_arg(a, unsigned);
    va_end(a);
  }
  Note(CallKind::File);
  return Real(&real, "open")(path, flags, mode);
}

extern "C" int fcntl(int fd, int command, ...) {
  static int (*real)(int, int, ...) = nullptr;
  va_list a;
  va_start(a, command);
  void* argument = va_arg(a, void*);
  va_end(a);
  NoteFd(fd, CallKind::PortControl, CallKind::File);
  return Real(&real, "fcntl")(fd, command, argument);
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
  static int (*real)(int, unsigned long, ...) = nullptr;
  va_list a;
  va_start(a, request);
  void* argument = va_arg(a, void*);
  va_end(a);
  NoteFd(fd, CallKind::PortControl, CallKind::Other);
  return Real(&real, "ioctl")(fd, request, argument);
}

extern "C" long syscall(long number, ...) {
  static long (*real)(long, ...) = nullptr;
  va_list a;
  va_start(a, number);
  long v[6];
  for (long& x : v) x = va_arg(a, long);
  va_end(a);
  Note(CallKind::Other);
  return Real(&real, "syscall")(number, v[0], v[1], v[2], v[3], v[4], v[5]);
}
