// The user's key of the traffic service, read from RealTraffic.lic, and the sign-in and sign-out that
// turn it into a session and end it.
#pragma once

#include "platform/clock.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

// The key as read from the key file; the sign-in's form field "license". Never logged or shown in the
// clear.
extern std::string rtCredential;
// A usable key was found.
extern std::atomic<bool> hasRtCredential;
extern const std::filesystem::path insideSystemsFolderName;
extern const std::filesystem::path rtCredentialFileName;
// The key file template's placeholder, which never counts as a key.
inline constexpr std::string_view rtCredentialPlaceholder = "fill in your license here";

// Locates and reads the key: the service application's copy and the working folder's copy. Throws
// ozk::UserErrorException 900 (two different keys) or 901 (a key file that is not JSON), and the
// file system's error of an existence test.
void gf_loadRtCredential();

// Signs in; the session id goes to both clients as the reply arrives, before the wait that follows. Throws
// ozk::UserErrorException 402, 404, 405 and ozk::SysErrorException 500; any other failure returns without
// a session. Once stopped (when given) is true, no request starts and the waits end; a request already
// posted runs to its end, so that the exit can sign out the session it brings.
void gf_rtAuthenticate(const std::function<bool()> &stopped = {});
// The account line of the signed-in key, its days left at the sign-in counted on the service's time: shown
// once a traffic reply has given that time, and kept up to date as later replies move it. The expiry warning
// is shown once per sign-in. Nothing while not signed in or before the service's time is known.
void gf_showRtAccount();
// Waits until no sign-in request is in flight, until the time point at most: one that had not started by
// now never starts when its stop test is true for the exit under way. False when one is still in flight
// then. The exit thread, before it looks for a session to sign out.
bool gf_awaitSignIn(ozk::SteadyTime until);
// Signs out with the traffic client's session id, within rtSignOutLimitSeconds; failures are only logged.
void gf_rtDeauthenticate();
