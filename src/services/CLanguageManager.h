// CLanguageManager: translations from an XML text resource, looked up for the current language.
// Not wired into the game, whose texts go through CTextManager.
//
// The file, at <resources>/Languages/<XmlFileName> (".xml" is tried when the name has no
// extension and the plain name is missing):
//     <items>
//       <item key="LV. ">
//         <lang name="English"><value>LV. </value></lang>
//         <lang name="German"><value>ST. </value></lang>
//       </item>
//     </items>
#pragma once

#include <string>

#include "services/CLangModel.h"
#include "services/ILanguageManager.h"

class CLanguageManager : public ILanguageManager {
public:
    void SetTranslationXML(const std::string& file_name) override { XmlFileName = file_name; }
    void SetLanguage(const std::string& lang) override { Lang = lang; }
    std::string GetLanguage() const override { return Lang; }
    /// Adds every item's translations. An unreadable or malformed file adds nothing; a
    /// duplicate key or an item or language without its name attribute is skipped with an
    /// error line and the rest is loaded (the result then carries the first such error).
    engine::Status Load() override;
    std::string GetText(const std::string& key) const override { return LangModel.GetText(Lang, key); }

    /// the current language name, e.g. "English"
    std::string Lang;
    /// the file name under "Languages/", e.g. "Texts.xml"
    std::string XmlFileName;
    CLangModel LangModel;
};
