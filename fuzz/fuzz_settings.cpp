// The settings file's content through ReadSettings, then the values as the Setup dialog takes them
// (its OK path), which writes the file again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/appstate.h"
#include "app/frame.h"
#include "fuzz_common.h"
#include "platform/testing.h"
#include "resource_ids.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavot_fuzz::StartOnce(false);
    kavot_fuzz::ChooseState(0);
    if (FILE* f = std::fopen("KAVOT.ini", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ReadSettings();
    // The same bytes, cut in five, as what the user typed into the Setup dialog's edits.
    std::string text(reinterpret_cast<const char*>(data), size);
    kavot_test::OnNextDialog([text](HWND hDlg) {
        static const int ids[] = {IDC_NICKNAME, IDC_REALNAME, IDC_PASSWORD, IDC_IRCSERVER, IDC_IRCPORT};
        size_t piece = text.size() / 5 + 1;
        for (int i = 0; i < 5; ++i) {
            std::string value = text.substr(std::min(text.size(), i * piece), piece);
            for (char& c : value)
                if (c == 0) c = ' ';
            SetDlgItemTextA(hDlg, ids[i], value.c_str());
        }
        CheckDlgButton(hDlg, IDC_SHOWLIST, text.size() & 1);
        SendMessageA(hDlg, WM_COMMAND, IDOK, 0);
    });
    AppState.bConnected = 0;
    SendMessageA(AppState.hwndMain, WM_COMMAND, IDM_SETUP, 0);
    ReadSettings();
    return 0;
}
