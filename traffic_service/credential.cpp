#include "traffic_service/credential.h"

#include "core/errors.h"
#include "core/folders.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/program_clock.h"
#include "core/text_file.h"
#include "platform/clock.h"
#include "run_state/gui_state.h"
#include "run_state/status_line.h"
#include "traffic_service/reader_thread.h"
#include "traffic_service/rt_client.h"
#include "traffic_service/traffic_reader.h"
#include "traffic_service/weather_reader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

std::string rtCredential;
std::atomic<bool> hasRtCredential{true};
const std::filesystem::path insideSystemsFolderName = "InsideSystems";
const std::filesystem::path rtCredentialFileName = "RealTraffic.lic";

namespace {

using ozk::Json;

// How long the message of a refused sign-in stands before its error ends the start.
constexpr std::int32_t refusalShownMs = 10000;

// A sign-in request in flight, from the test whether it may still start to the session stored, so that the
// exit can wait it out (gf_awaitSignIn).
std::mutex signInMutex;
int signInsInFlight = 0;
constexpr auto signInPollStep = std::chrono::milliseconds(100);

class SignInFlight {
public:
    // Starts unless stopped (when given) is true by now; tested under the lock that the exit's wait takes.
    explicit SignInFlight(const std::function<bool()> &stopped) {
        std::lock_guard lock(signInMutex);
        started_ = !(stopped && stopped());
        if (started_) ++signInsInFlight;
    }
    ~SignInFlight() {
        if (!started_) return;
        std::lock_guard lock(signInMutex);
        --signInsInFlight;
    }
    SignInFlight(const SignInFlight &) = delete;
    SignInFlight &operator=(const SignInFlight &) = delete;

    bool started() const { return started_; }

private:
    bool started_ = false;
};

// The key of one file: empty when it cannot be opened, "?" without a "License" member.
std::string lf_readCredentialFile(const std::filesystem::path &path) {
    ozk::TextInFile file;
    if (!file.open(path)) return {};
    std::vector<std::string> lines;
    file.readLines(lines);
    try {
        const nlohmann::json first = nlohmann::json::parse(lines.empty() ? std::string() : lines.front());
        const auto license = first.find("License");
        if (license == first.end() || license->is_null()) return "?";
        return license->get<std::string>();
    } catch (const nlohmann::json::parse_error &error) {
        // The parser's own text quotes the line it read, which holds the key: only its kind and position.
        throw ozk::UserErrorException(
            901,
            fmt::format("no license found in {} {}, problem:", path.string(),
                        fmt::format("[json.exception.parse_error.{}] parse error at byte {}", error.id, error.byte)));
    } catch (const nlohmann::json::exception &error) {
        throw ozk::UserErrorException(901,
                                      fmt::format("no license found in {} {}, problem:", path.string(), error.what()));
    }
}

bool lf_usable(const std::string &key) {
    return !key.empty() && key != rtCredentialPlaceholder;
}

// Sign-in statuses that are failures.
bool lf_isAuthFailure(std::int32_t status) {
    return status == 400 || status == 402 || status == 404 || status == 405 || status == 500;
}

// The expiry of the signed-in key from its sign-in reply, the machine's steady time of that reply, and
// whether the expiry warning has been shown.
std::atomic<std::int64_t> rtExpiry{0};
std::atomic<ozk::SteadyTime> signedInAt{};
std::atomic<bool> expiryWarned{false};

// After a successful sign-in: the account line and the expiry warning, once the service's time is known.
void lf_showAccount(const Json &reply) {
    rtExpiry = gf_integerMember(reply, "expiry").value_or(0);
    signedInAt = gf_steadyNow();
    expiryWarned = false;
    rtAuthenticated = true;
    gf_invalidateBand(topPanelRect);
    gf_showRtAccount();
}

// The request runs to its end, however a stop comes meanwhile: a session the service gave must be known to
// be signed out.
bool lf_requestAuth(std::int32_t &status, const std::function<bool()> &stopped) {
    bool result = false;
    try {
        const SignInFlight flight(stopped);
        if (!flight.started()) return false;
        ozk::RtTransfer transfer;
        if (transfer.created()) {
            const std::string form = fmt::format("license={}&software={}_{}", gf_formValue(rtCredential),
                                                 gf_formValue(appTitle), gf_formValue(programVersion.toString()));
            std::string text;
            const CURLcode code = transfer.post("/v4/auth", form, text);
            if (code != CURLE_OK) {
                gf_logText(fmt::format("{} Authentication code: {}", gf_utcTimeText(), curl_easy_strerror(code)));
            } else {
                const Json reply = gf_parseReply(text);
                const std::int32_t replyStatus = gf_replyStatus(reply);
                if (lf_isAuthFailure(replyStatus)) {
                    status = replyStatus;
                } else {
                    weatherReader.wrrlMs = gf_replyRate(reply, "wrrl", weatherReader.wrrlMs);
                    const std::string server = gf_replyText(reply, "server");
                    gf_logText(fmt::format("Authenticated at RT server \"{}\"", server.empty() ? "?" : server));
                    const auto guid = reply.find("GUID");
                    {
                        // Both clients hold the session before anything waits: the sign-out sends the
                        // traffic client's.
                        std::lock_guard lock(rtSessionMutex);
                        weatherReader.guid =
                            guid != reply.end() && guid->is_string() ? guid->get<std::string>() : "empty GUID?";
                        trafficReader.guid = weatherReader.guid;
                    }
                    result = true;
                    lf_showAccount(reply);
                }
            }
        }
    } catch (const std::exception &error) {
        gf_logMarked(fmt::format("authentication exception: {}", error.what()));
    }
    gf_waitRate(weatherReader.wrrlMs, "authentication exception: ", stopped);
    return result;
}

[[noreturn]] void lf_refuse(std::int32_t code, std::string_view text, const std::function<bool()> &stopped) {
    gf_showMessage(text, true);
    gf_waitRate(refusalShownMs, "authentication exception: ", stopped);
    throw ozk::UserErrorException(code, text);
}

} // namespace

void gf_loadRtCredential() {
    rtCredential.clear();
    const std::filesystem::path appCopy = gf_appDataFolder() / insideSystemsFolderName / rtCredentialFileName;
    const std::filesystem::path &workCopy = rtCredentialFileName;
    const std::filesystem::path *chosen = &workCopy;
    if (std::filesystem::exists(appCopy)) {
        if (!std::filesystem::exists(workCopy)) {
            chosen = &appCopy;
        } else {
            const std::string appKey = lf_readCredentialFile(appCopy);
            chosen = &appCopy;
            if (!appKey.empty()) {
                const std::string workKey = lf_readCredentialFile(workCopy);
                if (lf_usable(workKey) && workKey != appKey) {
                    gf_logText(fmt::format("\n{}Two different RT licenses found:", logMarker));
                    gf_logText(fmt::format("\"{}\" with \"{}\"", appCopy.string(), gf_maskedKey(appKey)));
                    gf_logText(fmt::format("\"{}\" with \"{}\"", workCopy.string(), gf_maskedKey(workKey)));
                    gf_logText("Delete the one that is outdated, probably from the RT app you are no longer using "
                               "and updating?");
                    gf_logText("");
                    throw ozk::UserErrorException(900, "You have two different RT licenses? One from the RealTraffic "
                                                       "app and one here, see the Log.txt.");
                }
            }
        }
    }
    if (!std::filesystem::exists(*chosen)) {
        hasRtCredential = false;
        return;
    }
    rtCredential = lf_readCredentialFile(*chosen);
    if (!lf_usable(rtCredential)) {
        hasRtCredential = false;
        return;
    }
    gf_logText(fmt::format("Your RealTraffic license was taken from \"{}\"", chosen->string()));
}

void gf_rtAuthenticate(const std::function<bool()> &stopped) {
    std::int32_t status = 0;
    if (!lf_requestAuth(status, stopped)) {
        switch (status) {
        case 402:
            lf_refuse(402, "Your RT license is expired", stopped);
        case 404:
            lf_refuse(404, "RT did not recognize your license", stopped);
        case 405:
            lf_refuse(405, "More than one RealTraffic session is not possible, do not run the RealTraffic app",
                      stopped);
        case 500:
            throw ozk::SysErrorException(500, "No RT database connection");
        default:
            break;
        }
    }
}

void gf_showRtAccount() {
    if (!rtAuthenticated) return;
    // Counted for the moment of the sign-in, in 32-bit seconds as the service counts them, on the service's
    // time: on a fast PC's clock the key would show a day less, and warn of an expiry that is not near.
    const std::optional<std::int64_t> signedInSeconds = gf_serviceSecondsAt(signedInAt.load());
    if (!signedInSeconds) return;
    const auto now = static_cast<std::uint32_t>(*signedInSeconds);
    const auto left = static_cast<std::int32_t>(static_cast<std::uint32_t>(rtExpiry.load()) - now);
    const std::int32_t days = left / 86400;
    const std::string text = fmt::format("RT {} license, {} day{} left, archive: week {}", "professional", days,
                                         days < 0 || days == 1 ? "" : "s", archiveWeek.load());
    if (text != gui.rtStatusText.get()) {
        gui.rtStatusText.set(text);
        gf_invalidateBand(topPanelRect);
    }
    if (days <= 2 && !expiryWarned.exchange(true)) gf_showMessage("Warning: Your RT license will expire soon", true);
}

bool gf_awaitSignIn(ozk::SteadyTime until) {
    return gf_pollUntil(
        [] {
            std::lock_guard lock(signInMutex);
            return signInsInFlight == 0;
        },
        until, signInPollStep);
}

void gf_rtDeauthenticate() {
    try {
        std::string reply;
        ozk::RtTransfer transfer;
        if (!transfer.created()) return;
        const CURLcode code =
            transfer.post("/v4/deauth", fmt::format("GUID={}", gf_formValue(trafficReader.sessionId())), reply,
                          rtSignOutLimitSeconds);
        if (code != CURLE_OK) {
            gf_logText(fmt::format("{} Deauthentication code: {}", gf_utcTimeText(), curl_easy_strerror(code)));
            return;
        }
        const Json parsed = gf_parseReply(reply);
        const std::int32_t status = gf_replyStatus(parsed);
        if (status == 200) {
            rtAuthenticated = false;
            gf_invalidateBand(topPanelRect);
            {
                std::lock_guard lock(rtSessionMutex);
                trafficReader.guid.clear();
            }
            gf_logText(
                fmt::format("{} RT server \"{}\"", gf_replyText(parsed, "message"), gf_replyText(parsed, "server")));
        } else {
            gf_logMarked(fmt::format("Deauthentication failed, status: {}", status));
        }
    } catch (const std::exception &error) {
        gf_logMarked(fmt::format("deauthentication exception: {} ", error.what()));
    }
}
