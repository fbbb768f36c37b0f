/* Preloaded into the test programs by scripts/compare-asm-outputs: every assembler source they
 * open for reading is copied, with the other files of its folder, into $KVX_CORPUS_DIR, one
 * folder per distinct source text. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

/* Wraps the C library's open and fopen calls so that a read-only open of an assembler source first
   saves a copy of its folder, then goes on to the real function. The wrappers hand the path to
   capture, which names a target folder after the text's hash and copies into it only when it could
   create that folder. The thread-local flag busy is set while capture works, because its own fopen
   calls land in the same wrappers and would otherwise capture again without end. */
static __thread int busy;

static int isSource(const char* path)
{
    /* A null path counts as length 0 and is refused. The name must be longer than the suffix:
       "a.ASM" (5 characters) passes, ".asm" (4) does not. */
    size_t n = path ? strlen(path) : 0;
    return n > 4 && strcasecmp(path + n - 4, ".asm") == 0;
}

static unsigned long hashFile(const char* path, int* ok)
{
    /* Each byte is folded in as h * 33 + byte, wrapping on overflow. A file holding only "a" (97)
       gives 5381 * 33 + 97 = 177670, so a.asm gets the folder 000000000002b606_a.asm. */
    unsigned long h = 5381;
    FILE* f = fopen(path, "rb");
    *ok = f != NULL;
    if (!f)
        return 0;
    int c;
    while ((c = getc(f)) != EOF)
        h = h * 33 + (unsigned char)c;
    fclose(f);
    return h;
}

static void copyFile(const char* from, const char* to)
{
    FILE* in = fopen(from, "rb");
    if (!in)
        return;
    FILE* out = fopen(to, "wb");
    if (out) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0)
            fwrite(buf, 1, n, out);
        fclose(out);
    }
    fclose(in);
}

static void capture(const char* path)
{
    const char* root = getenv("KVX_CORPUS_DIR");
    if (!root || busy || !isSource(path))
        return;
    busy = 1;
    char abs[4096];
    if (realpath(path, abs)) {
        int ok = 0;
        unsigned long h = hashFile(abs, &ok);
        char folder[4096];
        strcpy(folder, abs);
        /* realpath gives an absolute path, so a slash is always found. Cutting there leaves the
           directory in folder and the bare file name at slash + 1, which is used again below. */
        char* slash = strrchr(folder, '/');
        *slash = 0;
        char target[4200];
        snprintf(target, sizeof target, "%s/%016lx_%s", root, h, slash + 1);
        /* mkdir fails when the folder exists, so the same text under the same name is copied once,
           even if several processes open it. */
        if (ok && mkdir(target, 0777) == 0) {
            DIR* d = opendir(folder);
            struct dirent* e;
            while (d && (e = readdir(d))) {
                char from[8300], to[8300];
                snprintf(from, sizeof from, "%s/%s", folder, e->d_name);
                struct stat st;
                /* Dropping everything but regular files also drops "." and "..", so subfolders are
                   not followed. Files above 4194304 bytes are left out. */
                if (stat(from, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 22))
                    continue;
                snprintf(to, sizeof to, "%s/%s", target, e->d_name);
                copyFile(from, to);
            }
            if (d)
                closedir(d);
            /* Records which of the copied files was the one opened, since the folder may hold
               several sources. */
            char mark[8300];
            snprintf(mark, sizeof mark, "%s/.main", target);
            FILE* m = fopen(mark, "w");
            if (m) {
                fputs(slash + 1, m);
                fclose(m);
            }
        }
    }
    busy = 0;
}

/* RTLD_NEXT finds the next definition after this library, so the wrapper does not call itself. The
   mode argument is read only with O_CREAT, as callers need not pass it otherwise. */
#define WRAP_OPEN(name)                                                        \
    int name(const char* path, int flags, ...)                                 \
    {                                                                          \
        static int (*real)(const char*, int, ...);                             \
        if (!real)                                                             \
            real = dlsym(RTLD_NEXT, #name);                                    \
        mode_t mode = 0;                                                       \
        if (flags & O_CREAT) {                                                 \
            va_list ap;                                                        \
            va_start(ap, flags);                                               \
            mode = va_arg(ap, mode_t);                                         \
            va_end(ap);                                                        \
        }                                                                      \
        if ((flags & O_ACCMODE) == O_RDONLY)                                   \
            capture(path);                                                     \
        return real(path, flags, mode);                                        \
    }
WRAP_OPEN(open)
WRAP_OPEN(open64)

#define WRAP_FOPEN(name)                                                       \
    FILE* name(const char* path, const char* mode)                             \
    {                                                                          \
        static FILE* (*real)(const char*, const char*);                        \
        if (!real)                                                             \
            real = dlsym(RTLD_NEXT, #name);                                    \
        if (mode && mode[0] == 'r' && !strchr(mode, '+'))                      \
            capture(path);                                                     \
        return real(path, mode);                                               \
    }
WRAP_FOPEN(fopen)
WRAP_FOPEN(fopen64)
