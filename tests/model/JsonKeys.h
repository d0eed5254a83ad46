#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pim {

// The keys of a JSON object in the order they were written.
inline std::vector<std::string> keysOf(const QByteArray& text) {
    std::vector<std::string> keys;
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(text.toStdString());
    for (auto it = j.begin(); it != j.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

}  // namespace pim
