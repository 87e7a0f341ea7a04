#pragma once
// What the tools tell after a request: the message on standard error and the exit code
// (exit_codes.h) that a script can test.

#include <string_view>

#include "client/client_session.h"

namespace selvane {

// The exit code of a request that returned `ok` with `result`: 0 when it returned true with
// code 0 or 200; kRejected when the service refused the change in its reply; kNoAnswer for a
// failure the client detected (999); kNotSaved when the service could not save the change;
// kRefused for any other status of the service. Prints
// the result text, after `what`, on standard error unless the request succeeded.
int RequestExitCode(std::string_view program, std::string_view what, bool ok,
                    const TRequestResult& result);

}  // namespace selvane
