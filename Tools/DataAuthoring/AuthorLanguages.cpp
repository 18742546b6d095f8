/*
 * Writes the native side's translated texts: for each language in the table, a folder named after
 * its code and, inside it, one strings file with three keys. The work stops at the first failure,
 * leaving the folders already written in place.
 */
#include "Tools/DataAuthoring/AuthorLanguages.h"
#include <string>
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct LanguageTexts
{
    // Becomes the folder's name, so "nl" gives "nl.lproj".
    const char* code;
    const char* printDialog;
    const char* yes;
    const char* no;
};

// The codes the game's language switch gives the native side.
const LanguageTexts kLanguages[] = {
    {"en", "Open the printable marker picture in the browser?", "Yes", "No"},
    {"ru", "Открыть картинку-маркер для печати в браузере?", "Да", "Нет"},
    {"zh-Hans", "在浏览器中打开可打印的标记图片？", "是", "否"},
    {"nl", "De afdrukbare markeerafbeelding in de browser openen?", "Ja", "Nee"},
    {"fr", "Ouvrir l'image du marqueur à imprimer dans le navigateur ?", "Oui", "Non"},
    {"de", "Das druckbare Markerbild im Browser öffnen?", "Ja", "Nein"},
    {"it", "Aprire nel browser l'immagine del marcatore da stampare?", "Sì", "No"},
    {"ja", "印刷用のマーカー画像をブラウザで開きますか？", "はい", "いいえ"},
    {"ko", "인쇄용 마커 그림을 브라우저에서 여시겠습니까?", "예", "아니요"},
    {"pt-BR", "Abrir a imagem do marcador para impressão no navegador?", "Sim", "Não"},
    {"es", "¿Abrir la imagen del marcador para imprimir en el navegador?", "Sí", "No"},
};
} // namespace

bool AuthorLanguageFolders(const std::string& bundleFolder)
{
    for (const LanguageTexts& language : kLanguages)
    {
        const std::string folder = bundleFolder + "/" + language.code + ".lproj";
        // The folder must exist before the strings file is written into it.
        if (!MakeDirectoryTree(folder))
        {
            ErrorStringMsg("Could not create the language folder '%s'", folder.c_str());
            return false;
        }
        // The keys are the same in every language and only the values change: the German file has
        // "YES = Ja" and "NO = Nein".
        const std::string table = std::string("PRINT_DIALOG = ") + language.printDialog + "\nYES = " + language.yes +
                                  "\nNO = " + language.no + "\n";
        // The size counts bytes, not characters, so texts outside ASCII are written whole.
        if (!WriteBufferToFile(table.data(), table.size(), folder + "/Localizable.strings"))
            return false;
    }
    return true;
}
