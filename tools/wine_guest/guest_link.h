/* The link between guest_client, on this machine, and guest_agent, in the
 * 32-bit guest: one TCP connection per program run, carrying frames.
 *
 * A frame is one type byte, a 32-bit little-endian payload length, and the
 * payload. The client sends the request first:
 *   FRAME_TOKEN     the guest's secret, read from its run folder; a connection
 *                   whose first frame is not the right token is closed
 *   FRAME_DIRECTORY the current folder, absolute
 *   FRAME_ARGUMENT  the program (absolute), then each argument, in order
 *   FRAME_VARIABLE  one NAME=VALUE of the program's environment
 *   FRAME_START     the request is complete: the agent starts the program
 *                   (FRAME_PING instead: it answers FRAME_EXIT 0 at once)
 * then, while the program runs, what it reads:
 *   FRAME_INPUT     bytes for the program's standard input
 *   FRAME_INPUT_END standard input is closed
 * The agent answers with
 *   FRAME_OUTPUT    bytes the program wrote to standard output
 *   FRAME_ERROR     bytes it wrote to standard error
 *   FRAME_EXIT      4 bytes, little-endian: its exit code, or 128 + the signal
 *                   that ended it; nothing follows.
 * When the connection ends before FRAME_EXIT (the client was ended by an
 * interrupt or a time limit), the agent ends the program and every process it
 * started. */
#ifndef NW_GUEST_LINK_H
#define NW_GUEST_LINK_H

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

enum {
    FRAME_TOKEN = 'T',
    FRAME_DIRECTORY = 'D',
    FRAME_ARGUMENT = 'A',
    FRAME_VARIABLE = 'V',
    FRAME_START = 'S',
    FRAME_PING = 'P',
    FRAME_INPUT = 'I',
    FRAME_INPUT_END = 'i',
    FRAME_OUTPUT = 'O',
    FRAME_ERROR = 'E',
    FRAME_EXIT = 'X'
};

/* The largest payload either side sends or takes. */
#define FRAME_MAX_PAYLOAD (1u << 20)

/* The agent's port inside the guest; the host forwards a loopback port to it. */
#define GUEST_AGENT_PORT 7000

static inline int link_write_all(int fd, const void *data, size_t size) {
    const char *at = (const char *)data;
    while (size > 0) {
        ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return -1;
        at += written;
        size -= (size_t)written;
    }
    return 0;
}

/* Reads exactly `size` bytes: 0, or -1 at the end of the stream or an error. */
static inline int link_read_all(int fd, void *data, size_t size) {
    char *at = (char *)data;
    while (size > 0) {
        ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        at += got;
        size -= (size_t)got;
    }
    return 0;
}

static inline int link_send(int fd, char type, const void *payload, uint32_t size) {
    unsigned char head[5] = {(unsigned char)type, (unsigned char)size, (unsigned char)(size >> 8),
                             (unsigned char)(size >> 16), (unsigned char)(size >> 24)};
    if (link_write_all(fd, head, sizeof head) != 0)
        return -1;
    return size == 0 ? 0 : link_write_all(fd, payload, size);
}

static inline int link_send_text(int fd, char type, const char *text) {
    return link_send(fd, type, text, (uint32_t)strlen(text));
}

/* Reads one frame's head: its type and payload size (at most FRAME_MAX_PAYLOAD). */
static inline int link_receive_head(int fd, char *type, uint32_t *size) {
    unsigned char head[5];
    if (link_read_all(fd, head, sizeof head) != 0)
        return -1;
    *type = (char)head[0];
    *size = head[1] | (uint32_t)head[2] << 8 | (uint32_t)head[3] << 16 | (uint32_t)head[4] << 24;
    return *size <= FRAME_MAX_PAYLOAD ? 0 : -1;
}

#endif
