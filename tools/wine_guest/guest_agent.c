/* The agent of the 32-bit guest: takes program runs from guest_client over
 * TCP (guest_link.h) and runs each under Wine, in the folder it was started
 * in on the host, with this machine's files where the host has them.
 *
 * The host's root is shared with the guest and mounted at HOST_ROOT. Before a
 * run, the folders it names (its current folder, the program's folder, each
 * argument that is a path) are bound from there onto the same paths in the
 * guest, so that a path means the same file on both sides. Each run is one
 * process group, and every process it starts carries the run's mark in its
 * environment (Wine hands the environment down to the Windows programs a
 * program starts); when the run ends or its client goes away, every marked
 * process is killed.
 *
 *   guest_agent TOKEN_FILE HOST_ROOT
 * Built static for i386 and kept in the guest's image; started by its init. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include "guest_link.h"

static const char *host_root;
static char token[128];

/* The environment every run starts from; the client's variables come after. */
static const char *const base_environment[] = {
    "PATH=/usr/local/bin:/usr/bin:/bin",
    "HOME=/root",
    "LANG=C.UTF-8",
    "WINEPREFIX=/opt/nw_wine_prefix",
    "WINEDEBUG=-all",
    "WINEDLLOVERRIDES=mscoree,mshtml=",
};

/* Folders of the guest that a bound host folder must never cover. */
static const char *const kept_folders[] = {"/", "/bin", "/boot", "/dev", "/etc", "/host", "/lib", "/opt",
                                           "/proc", "/run", "/sbin", "/sys", "/tmp", "/usr", "/var"};

static void fail(const char *what) {
    fprintf(stderr, "guest_agent: %s: %s\n", what, strerror(errno));
    exit(1);
}

static int same_file(const char *a, const char *b) {
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

static int is_kept(const char *path) {
    for (size_t i = 0; i < sizeof kept_folders / sizeof kept_folders[0]; ++i)
        if (strcmp(path, kept_folders[i]) == 0)
            return 1;
    return 0;
}

/* Makes the host's folder `folder` (absolute) visible at the same path: the
 * shortest leading part of it that the guest lacks, or that it has but that is
 * none of its own folders, is bound from the host. */
static void make_visible(const char *folder) {
    char on_host[PATH_MAX + 64], part[PATH_MAX];
    struct stat info;
    size_t length = strlen(folder);
    if (folder[0] != '/' || length >= PATH_MAX)
        return;
    for (size_t end = 1; end <= length; ++end) {
        if (end < length && folder[end] != '/')
            continue;
        memcpy(part, folder, end);
        part[end] = '\0';
        snprintf(on_host, sizeof on_host, "%s%s", host_root, part);
        if (stat(on_host, &info) != 0 || !S_ISDIR(info.st_mode))
            return;
        if (same_file(part, on_host))
            return;
        if (stat(part, &info) != 0) {
            if (mkdir(part, 0755) != 0 && errno != EEXIST)
                return;
        } else if (end < length || is_kept(part)) {
            continue;
        }
        if (mount(on_host, part, NULL, MS_BIND | MS_REC, NULL) != 0)
            fprintf(stderr, "guest_agent: cannot bind %s: %s\n", part, strerror(errno));
        return;
    }
}

/* The host folder a word of the command line names, if it names a file or a
 * folder that exists on the host: "/a/b", "rel/path", "--opt=/a/b". */
static void make_word_visible(const char *word, const char *directory) {
    char path[PATH_MAX], on_host[PATH_MAX + 64];
    const char *equals = strchr(word, '=');
    if (word[0] != '/' && equals != NULL && equals[1] == '/')
        word = equals + 1;
    if (word[0] == '/')
        snprintf(path, sizeof path, "%s", word);
    else
        snprintf(path, sizeof path, "%.2047s/%.2047s", directory, word);
    struct stat info;
    snprintf(on_host, sizeof on_host, "%s%s", host_root, path);
    if (stat(on_host, &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        char *slash = strrchr(path, '/');
        if (slash == NULL)
            return;
        *(slash == path ? slash + 1 : slash) = '\0';
    }
    make_visible(path);
}

/* Kills every process whose environment holds `mark` (NAME=VALUE). */
static int kill_marked(const char *mark) {
    int killed = 0;
    size_t length = strlen(mark);
    DIR *processes = opendir("/proc");
    if (processes == NULL)
        return 0;
    static char environment[1 << 16];
    for (struct dirent *entry; (entry = readdir(processes)) != NULL;) {
        char *end;
        long pid = strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 1 || pid == getpid())
            continue;
        char path[64];
        snprintf(path, sizeof path, "/proc/%ld/environ", pid);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t size = read(fd, environment, sizeof environment - 1);
        close(fd);
        for (ssize_t at = 0; size > 0 && at < size;) {
            size_t entry_length = strnlen(environment + at, (size_t)(size - at));
            if (entry_length == length && memcmp(environment + at, mark, length) == 0) {
                kill((pid_t)pid, SIGKILL);
                ++killed;
                break;
            }
            at += (ssize_t)entry_length + 1;
        }
    }
    closedir(processes);
    return killed;
}

struct request {
    char directory[PATH_MAX];
    char **arguments;
    size_t argument_count;
    char **variables;
    size_t variable_count;
};

static char *take_payload(int fd, uint32_t size) {
    char *text = malloc(size + 1);
    if (text == NULL || link_read_all(fd, text, size) != 0)
        exit(1);
    text[size] = '\0';
    return text;
}

static void append(char ***list, size_t *count, char *item) {
    *list = realloc(*list, (*count + 2) * sizeof **list);
    if (*list == NULL)
        exit(1);
    (*list)[(*count)++] = item;
    (*list)[*count] = NULL;
}

/* Reads the request; 1 for a run, 0 for a ping. Ends the process on a wrong token. */
static int read_request(int client, struct request *request) {
    char type;
    uint32_t size;
    if (link_receive_head(client, &type, &size) != 0 || type != FRAME_TOKEN)
        exit(1);
    char *given = take_payload(client, size);
    if (strcmp(given, token) != 0)
        exit(1);
    free(given);
    for (;;) {
        if (link_receive_head(client, &type, &size) != 0)
            exit(1);
        if (type == FRAME_PING)
            return 0;
        if (type == FRAME_START)
            return request->argument_count > 0 && request->directory[0] == '/';
        char *text = take_payload(client, size);
        if (type == FRAME_DIRECTORY)
            snprintf(request->directory, sizeof request->directory, "%s", text);
        else if (type == FRAME_ARGUMENT)
            append(&request->arguments, &request->argument_count, text);
        else if (type == FRAME_VARIABLE)
            append(&request->variables, &request->variable_count, text);
    }
}

static void send_exit(int client, int code) {
    unsigned char word[4] = {(unsigned char)code, (unsigned char)(code >> 8), (unsigned char)(code >> 16),
                             (unsigned char)(code >> 24)};
    link_send(client, FRAME_EXIT, word, sizeof word);
}

/* Runs one request to its end; the connection's process. */
static void serve(int client) {
    struct request request = {0};
    if (!read_request(client, &request)) {
        send_exit(client, 0);
        exit(0);
    }

    /* The mounts of concurrent runs, one at a time. */
    int lock = open("/run/guest_agent.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0)
        flock(lock, LOCK_EX);
    make_visible(request.directory);
    for (size_t i = 0; i < request.argument_count; ++i)
        make_word_visible(request.arguments[i], request.directory);
    if (lock >= 0)
        close(lock);

    char mark[64];
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    snprintf(mark, sizeof mark, "NW_GUEST_RUN=%ld.%ld", (long)getpid(), (long)now.tv_nsec);

    int input[2], output[2], error[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0)
        fail("pipe");
    pid_t program = fork();
    if (program < 0)
        fail("fork");
    if (program == 0) {
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        dup2(input[0], 0);
        dup2(output[1], 1);
        dup2(error[1], 2);
        if (chdir(request.directory) != 0) {
            fprintf(stderr, "guest_agent: cannot enter %s: %s\n", request.directory, strerror(errno));
            _exit(126);
        }
        char **environment = NULL;
        size_t count = 0;
        for (size_t i = 0; i < sizeof base_environment / sizeof base_environment[0]; ++i)
            append(&environment, &count, (char *)base_environment[i]);
        for (size_t i = 0; i < request.variable_count; ++i)
            append(&environment, &count, request.variables[i]);
        append(&environment, &count, mark);
        char **arguments = NULL;
        size_t argument_count = 0;
        append(&arguments, &argument_count, "wine");
        for (size_t i = 0; i < request.argument_count; ++i)
            append(&arguments, &argument_count, request.arguments[i]);
        environ = environment;
        /* Wine's loader itself, without the shell script that picks it. */
        execv("/usr/lib/wine/wine", arguments);
        execvp("wine", arguments);
        fprintf(stderr, "guest_agent: cannot start wine: %s\n", strerror(errno));
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    close(error[1]);

    int input_fd = input[1], output_fd = output[0], error_fd = error[0];
    int status = 0, ended = 0;
    static char buffer[65536];
    while (output_fd >= 0 || error_fd >= 0) {
        struct pollfd watched[3] = {{client, POLLIN, 0}, {output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}};
        int ready = poll(watched, 3, ended ? 1000 : 100);
        if (ready < 0 && errno != EINTR)
            break;
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char type;
            uint32_t size;
            if (link_receive_head(client, &type, &size) != 0) {
                /* The client is gone: so is its run. */
                kill(-program, SIGKILL);
                while (kill_marked(mark) > 0)
                    usleep(10000);
                exit(1);
            }
            char *data = take_payload(client, size);
            if (type == FRAME_INPUT && input_fd >= 0 && link_write_all(input_fd, data, size) != 0) {
                close(input_fd);
                input_fd = -1;
            } else if (type == FRAME_INPUT_END && input_fd >= 0) {
                close(input_fd);
                input_fd = -1;
            }
            free(data);
        }
        for (int stream = 1; stream <= 2; ++stream) {
            int *fd = stream == 1 ? &output_fd : &error_fd;
            if (*fd < 0 || !(watched[stream].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t got = read(*fd, buffer, sizeof buffer);
            if (got > 0) {
                if (link_send(client, stream == 1 ? FRAME_OUTPUT : FRAME_ERROR, buffer, (uint32_t)got) != 0) {
                    kill(-program, SIGKILL);
                    kill_marked(mark);
                    exit(1);
                }
            } else if (got == 0 || errno != EINTR) {
                close(*fd);
                *fd = -1;
            }
        }
        if (!ended && waitpid(program, &status, WNOHANG) == program) {
            /* What the program left running would hold its outputs open. */
            ended = 1;
            kill(-program, SIGKILL);
            kill_marked(mark);
        }
    }
    if (!ended)
        waitpid(program, &status, 0);
    kill_marked(mark);
    send_exit(client, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    exit(0);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: guest_agent TOKEN_FILE HOST_ROOT\n");
        return 2;
    }
    host_root = argv[2];
    int token_file = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (token_file < 0)
        fail(argv[1]);
    ssize_t length = read(token_file, token, sizeof token - 1);
    close(token_file);
    while (length > 0 && (token[length - 1] == '\n' || token[length - 1] == '\r'))
        --length;
    if (length <= 0)
        fail("empty token");
    token[length] = '\0';

    signal(SIGPIPE, SIG_IGN);
    signal(SIGCHLD, SIG_IGN); /* connection processes reap themselves */
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons(GUEST_AGENT_PORT)};
    if (listener < 0 || bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 16) != 0)
        fail("listen");
    fprintf(stderr, "guest_agent: listening\n");
    for (;;) {
        int client = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        pid_t connection = fork();
        if (connection == 0) {
            close(listener);
            signal(SIGCHLD, SIG_DFL);
            serve(client);
        }
        close(client);
    }
}
