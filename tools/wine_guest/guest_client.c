/* Runs one Windows program in a running 32-bit guest (guest_agent, over the
 * link of guest_link.h): its standard input, output and error are this
 * program's, and its exit code is this program's. Ended by a signal, it ends
 * the connection, and the guest ends the program.
 *
 *   guest_client RUN_FOLDER PROGRAM [ARG...]
 *   guest_client RUN_FOLDER --ping      exit 0 when the guest's agent answers
 * RUN_FOLDER is where `wine_guest start` keeps the guest's port and token.
 * Exits 125 when the guest cannot be reached or goes away. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>

#include "guest_link.h"

enum { EXIT_NO_GUEST = 125 };

/* The variables of this machine that mean nothing in the guest, or that the
 * guest sets for itself. */
static const char *const local_variables[] = {"PATH=",  "HOME=",      "PWD=",        "OLDPWD=",  "SHELL=",
                                              "SHLVL=", "_=",         "TERM=",       "LD_",      "WINEPREFIX=",
                                              "TMPDIR=", "TMP=",      "TEMP=",       "USER=",    "LOGNAME=",
                                              "LANG=",  "LC_",        "LANGUAGE=",   "DISPLAY=", "WAYLAND_",
                                              "XDG_",   "SSH_",       "DBUS_",       "MAIL=",    "HOSTNAME=",
                                              "NW_WINE_GUEST="};

/* Matches by prefix: an entry ending in '=' drops only that exact name, so "TMP=" matches "TMP=/x"
   but not "TMPDIR=/x", while "LD_" or "XDG_" drops every name that begins so. */
static int is_local(const char *variable) {
    for (size_t i = 0; i < sizeof local_variables / sizeof local_variables[0]; ++i)
        if (strncmp(variable, local_variables[i], strlen(local_variables[i])) == 0)
            return 1;
    return 0;
}

/* Reads at most size - 1 bytes of folder/name, strips trailing line ends and adds a NUL; returns
   -1 when the file cannot be opened or holds only line ends, so an empty port or token counts as
   no guest. */
static int read_file(const char *folder, const char *name, char *text, size_t size) {
    char path[PATH_MAX];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE *file = fopen(path, "r");
    if (file == NULL)
        return -1;
    size_t length = fread(text, 1, size - 1, file);
    fclose(file);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    text[length] = '\0';
    return length > 0 ? 0 : -1;
}

/* Never returns; reaching or losing the guest is always reported with 125. */
static void no_guest(const char *why) {
    fprintf(stderr, "wine_guest: %s\n", why);
    exit(EXIT_NO_GUEST);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: guest_client RUN_FOLDER PROGRAM [ARG...] | --ping\n");
        return 2;
    }
    const char *folder = argv[1];
    char port_text[32], token[128];
    if (read_file(folder, "port", port_text, sizeof port_text) != 0 ||
        read_file(folder, "token", token, sizeof token) != 0)
        no_guest("no running guest in that run folder");
    /* With SIGPIPE ignored, writing to a connection the agent closed fails with an error instead
       of ending this process. */
    signal(SIGPIPE, SIG_IGN);

    int link = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(port_text))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (link < 0 || connect(link, (struct sockaddr *)&address, sizeof address) != 0)
        no_guest("the guest does not answer");
    int yes = 1;
    /* Turns off Nagle's algorithm, so each small frame is sent at once instead of being held back. */
    setsockopt(link, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

    /* A ping sends only the token and FRAME_PING, and watches no input. */
    const int ping = strcmp(argv[2], "--ping") == 0;
    char directory[PATH_MAX];
    if (getcwd(directory, sizeof directory) == NULL)
        no_guest("the current folder has no path");
    /* Results are ORed, so any failed send leaves sent nonzero; sending goes on and is checked
       once before the frame loop. */
    int sent = link_send_text(link, FRAME_TOKEN, token);
    if (!ping) {
        sent |= link_send_text(link, FRAME_DIRECTORY, directory);
        char program[PATH_MAX * 2];
        /* A relative program is joined to the current folder, e.g. "bin/t.exe" in /w becomes
           "/w/bin/t.exe", since the link expects an absolute program. */
        if (argv[2][0] == '/')
            snprintf(program, sizeof program, "%s", argv[2]);
        else
            snprintf(program, sizeof program, "%s/%s", directory, argv[2]);
        sent |= link_send_text(link, FRAME_ARGUMENT, program);
        for (int i = 3; i < argc; ++i)
            sent |= link_send_text(link, FRAME_ARGUMENT, argv[i]);
        for (char **variable = environ; *variable != NULL; ++variable)
            if (!is_local(*variable))
                sent |= link_send_text(link, FRAME_VARIABLE, *variable);
    }
    sent |= link_send(link, ping ? FRAME_PING : FRAME_START, NULL, 0);
    if (sent != 0)
        no_guest("the guest closed the connection");

    /* Holds one payload: link_receive_head refuses sizes above FRAME_MAX_PAYLOAD, so link_read_all
       stays inside it, and input reads take at most 64 KiB of it. */
    static char buffer[FRAME_MAX_PAYLOAD];
    /* Descriptor 0 is standard input; -1 means it is not polled, so poll gets a count of 1. */
    int input = ping ? -1 : 0;
    for (;;) {
        struct pollfd watched[2] = {{link, POLLIN, 0}, {input, POLLIN, 0}};
        /* A failed poll, such as one cut short by a signal, is simply retried. */
        if (poll(watched, input >= 0 ? 2 : 1, -1) < 0)
            continue;
        if (input >= 0 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
            ssize_t got = read(input, buffer, 65536);
            /* End of file or any read error except EINTR sends FRAME_INPUT_END once and stops
               polling input; EINTR retries on the next pass. */
            if (got > 0) {
                link_send(link, FRAME_INPUT, buffer, (uint32_t)got);
            } else if (got == 0 || errno != EINTR) {
                link_send(link, FRAME_INPUT_END, NULL, 0);
                input = -1;
            }
        }
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char type;
        uint32_t size;
        /* A closed connection or an oversized head exits with 125; frames of any type other than
           output, error and a 4-byte exit are read and dropped. */
        if (link_receive_head(link, &type, &size) != 0 || link_read_all(link, buffer, size) != 0)
            no_guest("the guest ended the connection before the program ended");
        if (type == FRAME_OUTPUT) {
            link_write_all(1, buffer, size);
        } else if (type == FRAME_ERROR) {
            link_write_all(2, buffer, size);
        } else if (type == FRAME_EXIT && size == 4) {
            const unsigned char *word = (const unsigned char *)buffer;
            /* Decodes the little-endian code, e.g. bytes 03 00 00 00 give 3; as main's return,
               only its low 8 bits reach the parent. */
            return (int)(word[0] | word[1] << 8 | word[2] << 16 | (uint32_t)word[3] << 24);
        }
    }
}
