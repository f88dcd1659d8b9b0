// Named pipes. `\PIPE\NAME` (the prefix in any case, `\` or `/`) is a
// message pipe between processes of one user. Names compare without regard
// to case. A client runs one transaction with DosCallNPipe; a server creates
// instances with DosCreateNPipe and serves one client per instance at a time:
// DosConnectNPipe, DosRead, DosWrite, DosDisConnectNPipe, and DosClose at the
// end. Every message arrives whole and with its exact byte count, so a text
// needs no terminating zero.
#pragma once

#include "pm/dos.h"
#include "pm/doserr.h"

using HFILE = ULONG;
using PHFILE = HFILE*;
using HPIPE = ULONG;
using PHPIPE = HPIPE*;

inline constexpr APIRET ERROR_INTERRUPT = 95;
inline constexpr APIRET ERROR_BROKEN_PIPE = 109;
inline constexpr APIRET ERROR_SEM_TIMEOUT = 121;
inline constexpr APIRET ERROR_BAD_PIPE = 230;
inline constexpr APIRET ERROR_PIPE_BUSY = 231;
inline constexpr APIRET ERROR_NO_DATA = 232;
inline constexpr APIRET ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr APIRET ERROR_MORE_DATA = 234;

// openMode of DosCreateNPipe. Every pipe is duplex; NP_NOINHERIT is accepted
// and always in effect (no started program inherits a pipe).
inline constexpr ULONG NP_ACCESS_DUPLEX = 0x0002;
inline constexpr ULONG NP_NOINHERIT = 0x0080;

// pipeMode of DosCreateNPipe: the instance count in the low byte (1..254, or
// NP_UNLIMITED_INSTANCES), blocking or not, and the message flags. Pipes
// always carry whole messages, with or without the message flags.
inline constexpr ULONG NP_WAIT = 0x0000;
inline constexpr ULONG NP_NOWAIT = 0x8000;
inline constexpr ULONG NP_TYPE_MESSAGE = 0x0400;
inline constexpr ULONG NP_READMODE_MESSAGE = 0x0100;
inline constexpr ULONG NP_UNLIMITED_INSTANCES = 0x00FF;

// ---- Client -------------------------------------------------------------

// One transaction: connects to a free instance of pszName, sends the cbIn
// bytes of pInBuf as one message, receives one message into pOutBuf and
// closes. msec bounds the whole transaction, waiting for a free instance
// included (SEM_INDEFINITE_WAIT: no bound). *pcbActual = the bytes placed in
// pOutBuf.
//   NO_ERROR             the reply fitted (a reply of exactly cbOut bytes too)
//   ERROR_MORE_DATA      the reply was longer; its first cbOut bytes are there
//   ERROR_PATH_NOT_FOUND no server has ever made the pipe directory
//   ERROR_FILE_NOT_FOUND no server serves the name
//   ERROR_PIPE_BUSY      no instance took the request within msec
//   ERROR_SEM_TIMEOUT    an instance took the request but did not answer in time
//   ERROR_BROKEN_PIPE    the server ended the connection without answering
//   ERROR_ACCESS_DENIED  the pipe directory is not private to this user
//   ERROR_BAD_PIPE       the name is not `\PIPE\` and one plain name
APIRET APIENTRY DosCallNPipe(PCSZ pszName, PVOID pInBuf, ULONG cbIn, PVOID pOutBuf, ULONG cbOut,
                             PULONG pcbActual, ULONG msec);

// ---- Server -------------------------------------------------------------

// Creates one instance of pszName. Several instances of one name, up to the
// count in the low byte of pipeMode, serve clients in parallel, typically one
// thread each; the count of the first instance holds for the name. cbOut,
// cbIn and msec are accepted and not needed: the system sizes the buffers
// and a message may be as large as its socket buffer (about 200 KiB).
//   ERROR_PIPE_BUSY      another process serves the name, or every allowed
//                        instance exists in this one
//   ERROR_ACCESS_DENIED  the pipe directory is not private to this user
APIRET APIENTRY DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openMode, ULONG pipeMode,
                               ULONG cbOut, ULONG cbIn, ULONG msec);

// Waits until a client connects to this instance. With NP_NOWAIT it returns
// ERROR_PIPE_NOT_CONNECTED at once when no client waits. Clients of another
// user are turned away here and never seen. NO_ERROR when already connected;
// ERROR_INTERRUPT when another thread closes the handle meanwhile.
APIRET APIENTRY DosConnectNPipe(HPIPE hpipe);

// Ends the connection of this instance; the client sees a broken pipe if it
// still waited for an answer. The instance can then connect the next client.
APIRET APIENTRY DosDisConnectNPipe(HPIPE hpipe);

// Reads the next message of the connected client. A message longer than cb
// gives ERROR_MORE_DATA with cb bytes; the rest comes with the next reads.
// ERROR_BROKEN_PIPE once the client has closed; ERROR_NO_DATA with NP_NOWAIT
// when no message waits; ERROR_PIPE_NOT_CONNECTED before DosConnectNPipe.
APIRET APIENTRY DosRead(HFILE hFile, PVOID pBuffer, ULONG cb, PULONG pcbActual);

// Sends cb bytes as one message to the connected client. With NP_NOWAIT and
// a full pipe it writes nothing: NO_ERROR with *pcbActual = 0.
APIRET APIENTRY DosWrite(HFILE hFile, const void* pBuffer, ULONG cb, PULONG pcbActual);

// Closes a pipe instance; the last instance of a name removes the name.
APIRET APIENTRY DosClose(HFILE hFile);

namespace pm::dos::pipe {

// DosRead on a server instance that waits at most msec platform
// milliseconds for a message: ERROR_SEM_TIMEOUT when none came. A server
// bounds the time a client may take to send its request with it, so that
// clients that connect and say nothing cannot hold its instances.
APIRET read_within(HFILE hFile, PVOID pBuffer, ULONG cb, PULONG pcbActual, ULONG msec);

}  // namespace pm::dos::pipe
