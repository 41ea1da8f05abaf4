// Reply texts into ordered JSON values. A live reply holds thousands of members in one object; inserting
// each into the ordered object would search the members before it, so the parse gathers every object's
// members in reply order and moves them into the object in one go when it closes.
#include "traffic_service/rt_client.h"

#include <fmt/format.h>

#include <iterator>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using ozk::Json;

// The parser's events built into a value from the inside out: every open array or object collects its
// values, and an object also its keys, in a frame of its own; a closed frame becomes one value of the
// frame below it. Frames stay for the next value at the same depth, so their room is reused.
class ReplyBuilder {
public:
    bool null() { return add(Json()); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string &) { return add(Json(value)); }
    bool string(std::string &value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return add(Json(std::move(value))); }

    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) { return open(); }
    bool key(std::string &name) {
        frames_[depth_ - 1].keys.push_back(std::move(name));
        return true;
    }
    bool end_array();
    bool end_object();

    template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &error) {
        throw error;
    }

    Json take() { return std::move(root_); }

private:
    struct Frame {
        std::vector<std::string> keys;
        std::vector<Json> values;
    };

    bool open() {
        if (depth_ == frames_.size()) frames_.emplace_back();
        ++depth_;
        return true;
    }
    bool add(Json &&value) {
        if (depth_ == 0)
            root_ = std::move(value);
        else
            frames_[depth_ - 1].values.push_back(std::move(value));
        return true;
    }

    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    // Where each key of the closing object went; a repeated key keeps its first place and takes the
    // last value, as an insert by key would. Emptied key by key: clearing it would walk every bucket of
    // the widest object so far, at every object that closes.
    std::unordered_map<std::string_view, Json *> placed_;
    Json root_;
};

bool ReplyBuilder::end_array() {
    Frame &frame = frames_[--depth_];
    Json::array_t items(std::make_move_iterator(frame.values.begin()), std::make_move_iterator(frame.values.end()));
    frame.values.clear();
    return add(Json(std::move(items)));
}

bool ReplyBuilder::end_object() {
    Frame &frame = frames_[--depth_];
    Json::object_t members;
    members.reserve(frame.keys.size());
    for (std::size_t k = 0; k < frame.keys.size(); ++k) {
        const auto found = placed_.find(frame.keys[k]);
        if (found != placed_.end()) {
            *found->second = std::move(frame.values[k]);
            continue;
        }
        members.emplace_back(std::move(frame.keys[k]), std::move(frame.values[k]));
        // The room was reserved, so the member's key stays where it is.
        placed_.emplace(members.back().first, &members.back().second);
    }
    for (const auto &member : members)
        placed_.erase(member.first);
    frame.keys.clear();
    frame.values.clear();
    return add(Json(std::move(members)));
}

} // namespace

ozk::Json gf_parseReply(std::string_view text) {
    // The parser itself does not recurse, but serialising, copying and comparing a value do, once per level.
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : text) {
        if (inText) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            if (++depth > rtReplyMaxDepth)
                throw std::invalid_argument(fmt::format("reply nested deeper than {} levels", rtReplyMaxDepth));
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    ReplyBuilder builder;
    Json::sax_parse(text, &builder);
    return builder.take();
}
