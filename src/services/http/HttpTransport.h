// HTTP (`services/http/HttpTransport.*`): libcurl on worker threads, at most eight; requests
// beyond wait in their records (states 8 and 9) and start oldest first. The record's update
// routine, which the pump calls each step, reaps its ended worker and marks it finished, so the
// process routines (`Function_Http.cpp`) build the event maps on the main thread. Only http and
// https are spoken, redirects included; certificates are checked; header entries holding CR or
// LF and methods that are not one token are refused; replies above 64 MiB end with an error. A
// transfer that failed gives "status" -1, and http_status 0 when no response came. Deleting a
// record stops and joins its worker. Tests run their own server on loopback
// (tests/services/LoopbackServer.*) and `openssl s_server` with a self-signed certificate.
#pragma once

// HTTP requests on worker threads (libcurl), at most HTTP_MAX_WORKERS at once; requests
// beyond that wait in their records and start oldest first as workers end. Each request is
// an asynchronous-event record: the worker fills it, and the pump's update of the record
// (main thread) reaps the ended worker and marks the record finished, so its process
// routine builds the event map on the main thread.
//
// Only http and https are spoken, redirects included; certificates and host names are
// checked; header lines holding CR or LF are refused; a reply above HTTP_REPLY_LIMIT bytes
// ends the transfer with an error.

#include "data/AsyncEvent.h"
#include "runtime/Limits.h" // HTTP_REPLY_LIMIT, HTTP_BODY_LIMIT

#include <cstddef>

// Requests transferring at once, workers; the ninth waits.
constexpr int HTTP_MAX_WORKERS = 8;
// Initial size of a record's reply buffer, bytes; it grows with the reply.
constexpr int HTTP_REPLY_BUFFER = 131072;

enum HttpState : int32_t
{
    HTTP_STATE_OPENED = 5,
    HTTP_STATE_OPENED_POST = 6,
    HTTP_STATE_WAIT_POST = 8,
    HTTP_STATE_WAIT = 9,
};

// Each makes its record (which takes the next request id) and starts it, or leaves it
// waiting; false when it waits. The body is the bytes given (length bytes).
bool HttpGet(const char* url, AsyncProcessRoutine process, AsyncCleanupRoutine cleanup, void* userData);
bool HttpPost(const char* url, const char* body, AsyncProcessRoutine process, AsyncCleanupRoutine cleanup,
              void* userData);
bool HttpRequest(const char* url, const char* method, const char* headerText, const void* body, size_t length,
                 AsyncProcessRoutine process, AsyncCleanupRoutine cleanup, void* userData);

// True for "http://" and "https://" addresses (case-sensitive, as the built-ins check).
bool Http_IsWebAddress(const char* url);
// True for a header name or value that may go on a header line: no CR, LF or NUL, and a
// name that is not empty and holds no colon.
bool Http_HeaderNameAllowed(const char* name);
bool Http_HeaderValueAllowed(const char* value);
// A method is one token of letters, digits and the punctuation HTTP allows in tokens.
bool Http_MethodAllowed(const char* method);

// After the record is finished: whether the transfer ended with an error (no reply, a
// broken connection, a refused certificate, a reply over the limit).
bool Http_TransferFailed(const HTTP_REQ_CONTEXT* record);

// Workers running now (main thread; for tests).
int Http_RunningWorkers();
