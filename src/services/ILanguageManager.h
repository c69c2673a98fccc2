// ILanguageManager: a translation table loaded from a file and read by text key.
#pragma once

#include <string>

#include "engine/core/Status.h"

class ILanguageManager {
public:
    virtual ~ILanguageManager() = default;
    /// the file under the resources' "Languages/" folder that Load reads
    virtual void SetTranslationXML(const std::string& file_name) = 0;
    /// takes effect at the next GetText
    virtual void SetLanguage(const std::string& lang) = 0;
    virtual std::string GetLanguage() const = 0;
    /// Reads the translation file into the table. Errors name the file (and the bad entry)
    /// and are also logged.
    virtual engine::Status Load() = 0;
    /// the current language's text for `key`, or `key` itself when there is none
    virtual std::string GetText(const std::string& key) const = 0;
};
