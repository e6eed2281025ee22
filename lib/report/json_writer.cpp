#include "report/json_writer.h"

#include "report/text_format.h"

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.count++ > 0) out_ += level.inlined ? ", " : ",";
    if (level.inlined) return;
    out_ += '\n';
    out_.append(2 * levels_.size(), ' ');
}

void JsonWriter::open(char bracket, bool inlined) {
    beforeValue();
    out_ += bracket;
    levels_.push_back({0, inlined});
}

void JsonWriter::close(char bracket) {
    Level level = levels_.back();
    levels_.pop_back();
    if (level.count > 0 && !level.inlined) {
        out_ += '\n';
        out_.append(2 * levels_.size(), ' ');
    }
    out_ += bracket;
}

void JsonWriter::beginObject() { open('{', false); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('[', false); }
void JsonWriter::beginInlineArray() { open('[', true); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
    beforeValue();
    appendString(name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::value(std::int64_t number) {
    beforeValue();
    out_ += std::to_string(number);
}

void JsonWriter::value(std::string_view text) {
    beforeValue();
    appendString(text);
}

void JsonWriter::appendString(std::string_view text) {
    out_ += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out_ += c;
        } else {
            out_ += format("\\u%04x", static_cast<unsigned>(byte));
        }
    }
    out_ += '"';
}

void JsonWriter::value(bool flag) {
    beforeValue();
    out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

void JsonWriter::number(std::string_view text) {
    beforeValue();
    out_ += text;
}
