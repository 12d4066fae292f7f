/* Preloaded into a server that bench/instructions runs under valgrind, which (3.19) knows no
   openat2 and answers ENOSYS: the call becomes openat with the same flags, so that callgrind
   counts the instructions of the road a current kernel takes. Its resolve restrictions are
   not applied, which changes nothing for the benchmark's tree: it holds no link and no mount
   point. Every other call made through syscall() goes on as asked. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdarg.h>
#include <sys/syscall.h>

long syscall(long number, ...) {
  va_list arguments;
  va_start(arguments, number);
  long argument[6];
  for (int i = 0; i < 6; i++) {
    argument[i] = va_arg(arguments, long);
  }
  va_end(arguments);
  if (number == SYS_openat2) {
    const struct open_how* how = (const struct open_how*)argument[2];
    return openat((int)argument[0], (const char*)argument[1], (int)how->flags, (mode_t)how->mode);
  }
  static long (*next)(long, ...) = 0;
  if (next == 0) {
    next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
  }
  return next(number, argument[0], argument[1], argument[2], argument[3], argument[4], argument[5]);
}
