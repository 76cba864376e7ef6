// A program that is not a browser holding a profile's lock, for the tests of which process is
// an instance's browser: takes an fcntl record lock on the whole file, as Firefox holds its
// profile's .parentlock, and waits until it is killed.
//
//   lumoset_record_lock_holder <file> [argument...]
//
// The lock is a write lock when the file can be opened for writing, else a read lock (either
// keeps Firefox from the profile). The arguments after the file are not read: they are what
// the test wants the process's arguments to name. It writes "held" and a line end to
// standard output once it holds the lock; it exits with status 1 when it cannot open or lock
// the file, with the reason on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lumoset_record_lock_holder <file> [argument...]\n");
    return 2;
  }
  short kind = F_WRLCK;
  int fd = ::open(argv[1], O_RDWR | O_CREAT, 0644);
  if (fd < 0) {
    kind = F_RDLCK;
    fd = ::open(argv[1], O_RDONLY);
  }
  if (fd < 0) {
    std::fprintf(stderr, "open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  struct flock whole {};
  whole.l_type = kind;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &whole) != 0) {
    std::fprintf(stderr, "lock %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
