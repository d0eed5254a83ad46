#include "platform/desktop/Accessibility.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

// GLib names struct fields "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#pragma pop_macro("signals")

namespace pim::Accessibility {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";

std::optional<bool> forced;

// Whether GLib can find a session bus without starting one. With neither an
// address nor the per-user socket it would spawn dbus-launch on X11.
bool sessionBusKnown() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    gchar* path = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
    struct stat info {};
    const bool found = ::stat(path, &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid();
    g_free(path);
    return found;
}

// dconf watches its database over the session bus; without one it cannot
// report changes and would try to start a bus, so the schema's own default
// (with the distribution's overrides) stands in. Another backend named in
// GSETTINGS_BACKEND needs no bus and is used as it is.
GSettingsBackend* backendFor() {
    if (sessionBusKnown()) {
        return g_settings_backend_get_default();
    }
    if (g_getenv("GSETTINGS_BACKEND") != nullptr) {
        GSettingsBackend* chosen = g_settings_backend_get_default();
        if (std::strcmp(G_OBJECT_TYPE_NAME(chosen), "DConfSettingsBackend") != 0) {
            return chosen;
        }
        g_object_unref(chosen);
    }
    return g_memory_settings_backend_new();
}

// The GNOME setting, read in-process once and then kept up to date by the
// settings' change signal, which GLib delivers on the main loop Qt runs.
class DesktopSetting {
  public:
    DesktopSetting() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (source == nullptr) {
            return;
        }
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
        if (schema == nullptr) {
            return;
        }
        if (hasBooleanKey(schema)) {
            GSettingsBackend* backend = backendFor();
            settings_ = g_settings_new_full(schema, backend, nullptr);
            g_object_unref(backend);
            // Connected before the first read: GSettings only reports keys that were read.
            g_signal_connect(settings_, "changed::enable-animations", G_CALLBACK(&DesktopSetting::changed),
                             this);
            read();
        }
        g_settings_schema_unref(schema);
    }

    // The settings object lives as long as the process; no teardown at exit
    // while dconf's worker may still be talking to the bus.
    DesktopSetting(const DesktopSetting&) = delete;
    DesktopSetting& operator=(const DesktopSetting&) = delete;

    bool reduces() const { return reduces_.load(std::memory_order_relaxed); }

  private:
    static bool hasBooleanKey(GSettingsSchema* schema) {
        if (!g_settings_schema_has_key(schema, kKey)) {
            return false;
        }
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kKey);
        const bool boolean =
            g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(key);
        return boolean;
    }

    static void changed(GSettings*, const gchar*, gpointer self) {
        static_cast<DesktopSetting*>(self)->read();
    }

    void read() { reduces_.store(!g_settings_get_boolean(settings_, kKey), std::memory_order_relaxed); }

    GSettings* settings_ = nullptr;
    std::atomic<bool> reduces_{false};
};

DesktopSetting& desktop() {
    static DesktopSetting setting;
    return setting;
}

}  // namespace

bool reduceMotion() {
    if (forced) {
        return *forced;
    }
    return desktop().reduces();
}

void setReduceMotionOverride(std::optional<bool> value) {
    forced = value;
}

bool reduceMotionFromEnableAnimations(const QByteArray& output, bool fallback) {
    const QByteArray text = output.trimmed();
    if (text == "false") {
        return true;
    }
    if (text == "true") {
        return false;
    }
    return fallback;
}

}  // namespace pim::Accessibility
