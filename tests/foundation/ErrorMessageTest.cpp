// The message table: each category's rows and fallbacks, the code line with
// and without a platform error, the online-help line, and codes without text.
#include <gtest/gtest.h>

#include <string>

#include "ErrorMessage.h"
#include "StringUtil.h"
#include "TestSupport.h"

namespace {

// Starts with CRLF so that it follows the code line directly; most categories end with it.
const char kHelp[] = "\r\n詳細はオンラインヘルプを参照してください。";

struct MessageCase {
  const char* name;
  uint32_t code;
  uint32_t platform_error;
  uint32_t style;
  // With nullptr, the test only checks that the text is empty and that the style is still set.
  const char* begins;  // the text's start; nullptr: no text at all
  const char* ends;    // the text's end, nullptr: not checked
};

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

// The style is preset to 0xDEAD so that a call which leaves it unwritten fails. Cases with no text
// still expect a style, so GetErrorMessage sets it even when it returns "".
TEST_P(MessageTest, GivesItsTextAndStyle) {
  const MessageCase& c = GetParam();
  uint32_t style = 0xDEAD;
  const std::string text = GetErrorMessage(c.code, &style, c.platform_error);
  EXPECT_EQ(c.style, style);
  if (c.begins == nullptr) {
    EXPECT_EQ("", text);
    return;
  }
  EXPECT_TRUE(StartsWith(text, c.begins)) << text;
  if (c.ends != nullptr) {
    EXPECT_TRUE(ovtest::EndsWith(text, c.ends)) << text;
  }
}

// Short names that keep the case table readable.
const uint32_t W = msgstyle::kWarning, I = msgstyle::kInformation, Q = msgstyle::kQuestion,
               QN = msgstyle::kQuestionNo;

// The codes follow the layout built below: category in the top byte, group in the next, detail in
// the low 16 bits. A nonzero platform error extends the code line to "02220005-2EFD"; with zero
// there is no suffix. Category 0x40 ends at the code line, while program codes (0xFF) and most
// others add the help line.
INSTANTIATE_TEST_SUITE_P(
    Codes, MessageTest,
    ::testing::Values(
        MessageCase{"ReportDoneIsCodeZero", 0x90000000u, 0, I,
                    "エラー報告が完了しました。\r\n\r\nこの報告を製品の改善に役立てます。",
                    "役立てます。"},
        MessageCase{"MapMaintenance", 0x02220005u, 0, I,
                    "サーバーメンテナンス中です。しばらくしてからアクセスしてください。\r\n\r\n"
                    "(メッセージコード：02220005)\r\n詳細はオンラインヘルプを参照してください。",
                    kHelp},
        MessageCase{"MapMaintenanceWithPlatformError", 0x02220005u, 0x2EFD, I,
                    "サーバーメンテナンス中です。",
                    "(メッセージコード：02220005-2EFD)\r\n"
                    "詳細はオンラインヘルプを参照してください。"},
        MessageCase{"RegistrationHasNoHelpLine", 0x40200005u, 0, I,
                    "サーバーメンテナンス中です。\r\nしばらくしてからアクセスしてください。",
                    "(メッセージコード：40200005)"},
        MessageCase{"ProgramMaintenanceHasTheHelpLine", 0xFF00DD01u, 0, I,
                    "サーバーメンテナンス中です。\r\nしばらくしてからアクセスしてください。",
                    "(メッセージコード：FF00DD01)\r\n詳細はオンラインヘルプを参照してください。"},
        MessageCase{"ProbeQuestionStaysUnformatted", 0x01200201u, 0, Q,
                    "Tidewheel利用登録が行われていないため、", "登録を行いますか？"},
        MessageCase{"ProbeQuestionWithCodeLine", 0x01200207u, 0, Q,
                    "お客様登録が行われていないため、",
                    "登録を行いますか？\r\n\r\n(メッセージコード：01200207)\r\n"
                    "詳細はオンラインヘルプを参照してください。"},
        MessageCase{"ProbeNetworkFallback", 0x01150000u, 0, W,
                    "プローブデータの送信に失敗しました。\r\nネットワーク", kHelp},
        MessageCase{"ProbeInvalidFallback", 0x01350000u, 0, W, "プローブデータが不正の為", kHelp},
        MessageCase{"ProbeReinstallFallback", 0x01450000u, 0, W,
                    "プローブデータの送信に失敗しました。\r\nOstrovelleのアンインストール", kHelp},
        MessageCase{"ProbeWithoutText", 0x01200200u, 0, W, nullptr, nullptr},
        MessageCase{"MapGeneralGroup16", 0x02160001u, 0, W,
                    "マップチャージの通信に失敗しました。\r\nパソコンの再起動", kHelp},
        MessageCase{"MapServerBusyGroup17", 0x02170001u, 0, W, "サーバーが混雑しているか、",
                    "お試しください。\r\n\r\n\r\n(メッセージコード：02170001)\r\n"
                    "詳細はオンラインヘルプを参照してください。"},
        MessageCase{"MapTransferGroup0A", 0x020A0001u, 0, W, "データを正常に転送できませんでした。",
                    kHelp},
        MessageCase{"MapRestartGroup22", 0x02220077u, 0, W,
                    "マップチャージの通信に失敗しました。\r\nOstrovelleを再起動してください。",
                    kHelp},
        MessageCase{"MapSharedAnswerWithdrawn", 0x0229000Bu, 0, I, "お客様は退会済み", kHelp},
        MessageCase{"MapCardTooSmallQuestion", 0x0200EEEFu, 0, Q, "SDカード内の空き容量不足のため",
                    "よろしいですか？"},
        MessageCase{"MapNoCard", 0x0235FF06u, 0, W, "SDカードが認識できません。", kHelp},
        MessageCase{"WeatherTryLater404", 0x08100194u, 0, W,
                    "Stratovineの取得に失敗しました。\r\nしばらくしてから", kHelp},
        MessageCase{"WeatherNetwork506", 0x081001FAu, 0, W,
                    "Stratovineの取得に失敗しました。\r\nインターネット環境", kHelp},
        MessageCase{"WeatherCardWrite", 0x0800FF06u, 0, W, "Stratovineのデータ書込み", kHelp},
        MessageCase{"WeatherOther", 0x08400001u, 0, W,
                    "Stratovineの取得に失敗しました。\r\n\r\n再度、", kHelp},
        MessageCase{"TrafficNoText", 0x04200201u, 0, W, nullptr, nullptr},
        MessageCase{"TrafficNetworkGroup", 0x04100005u, 0, W,
                    "Tidewheel渋滞情報の取得に失敗しました。\r\nネットワーク", kHelp},
        MessageCase{"TrafficCardWriteGroup", 0x04300001u, 0, W, "Tidewheel渋滞情報のデータ書込み",
                    kHelp},
        MessageCase{"TrafficRange", 0x04200013u, 0, W,
                    "Tidewheel渋滞情報の取得に失敗しました。\r\nお手数", kHelp},
        MessageCase{"MusicNoText", 0x10000012u, 0, W, nullptr, nullptr},
        MessageCase{"MusicRestartPc", 0x10000010u, 0, W,
                    "音楽ファイル転送処理に失敗しました。\r\nパソコンの再起動", kHelp},
        MessageCase{"MusicNoCard", 0x1000FF06u, 0, W, "SDカードが認識できません。", kHelp},
        MessageCase{"RegistrationNickname", 0x40000002u, 0, I, "ニックネームが未入力です。",
                    "未入力です。"},
        MessageCase{"RegistrationQuitQuestion", 0x40000004u, 0, QN, "初期設定を完了しないと",
                    "終了しますか？"},
        MessageCase{"RegistrationNetworkFallback", 0x40150000u, 0, W,
                    "お客様登録確認に失敗しました。\r\n\r\nネットワーク",
                    "(メッセージコード：40150000)"},
        MessageCase{"ReportCancelled", 0x9000FF00u, 0, I, "エラー報告を中断しました。",
                    "再度行ってください。"},
        MessageCase{"ReportRange", 0x90600009u, 0, W, "エラー報告に失敗しました。\r\nお手数",
                    kHelp},
        MessageCase{"ReportNetwork", 0x90100000u, 0x2EE2, W,
                    "エラー報告に失敗しました。\r\nネットワーク",
                    "(メッセージコード：90100000-2EE2)\r\n"
                    "詳細はオンラインヘルプを参照してください。"},
        MessageCase{"ResetQuestionDefaultsToNo", 0xFF00AA00u, 0, QN, "設定を初期状態に戻します。",
                    "よろしいですか？"},
        MessageCase{"ResetQuestionOfTheSettings", 0xFF00CC08u, 0, Q, "設定を初期状態に戻します。",
                    "よろしいですか？"},
        MessageCase{"EightGigabyteCard", 0xFF00EE08u, 0, I, "サポートされていないSDカードです。",
                    "8GB以上のSDHCカードをご使用ください。"},
        MessageCase{"MusicManagerFillsItsOwn", 0xFF00BB04u, 0, W, "表示ファイル数が上限(%d件)",
                    "(メッセージコード：%08X)"},
        MessageCase{"OtherCategory", 0x03000001u, 0, W, nullptr, nullptr},
        MessageCase{"OtherProgramCode", 0xFF01AA00u, 0, W, nullptr, nullptr}),
    ovtest::CaseName());

// A code whose low 24 bits are all zero has no text, and the style keeps its caller's value even
// when a platform error is passed. 0x90000000 is left out on purpose, since it has text of its
// own.
TEST(MessageTest, NumberZeroHasNoTextAndLeavesTheStyle) {
  for (const uint32_t code : {0x00000000u, 0x01000000u, 0x02000000u, 0x40000000u, 0xFF000000u}) {
    uint32_t style = 0x1234;
    EXPECT_EQ("", GetErrorMessage(code, &style, 0x2EFD)) << std::hex << code;
    EXPECT_EQ(0x1234u, style) << std::hex << code;
  }
}

// Every text that carries a code line must format to a text that names the
// code exactly once, with nothing left of a placeholder.
TEST(MessageTest, EveryFormattedTextNamesItsCodeOnce) {
  // 7 categories, 97 groups and 12 detail values give 8148 codes, all with platform error 5.
  // Category 0xFF is not swept because several of its texts keep placeholders for their caller.
  const uint32_t categories[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x90};
  for (const uint32_t category : categories) {
    for (uint32_t group = 0; group <= 0x60; ++group) {
      for (const uint32_t low :
           {0x0u, 0x3u, 0x5u, 0x9u, 0xAu, 0xBu, 0xCu, 0xEu, 0x10u, 0x63u, 0x194u, 0xFF06u}) {
        // For example, category 0x02, group 0x16 and low 0x1 give 0x02160001.
        const uint32_t code = category << 24 | group << 16 | low;
        uint32_t style = 0;
        // An empty text means the code has no message and is skipped; a text without a code line
        // passes as long as it has no '%'.
        const std::string text = GetErrorMessage(code, &style, 5);
        if (text.empty()) continue;
        EXPECT_EQ(std::string::npos, text.find('%')) << std::hex << code;
        const std::string line =
            "(メッセージコード：" + FormatString("%08X", static_cast<unsigned>(code)) + "-5)";
        const size_t at = text.find(line);
        if (at != std::string::npos) {
          // The search restarts one byte after the first match, so it only finds a second copy of
          // the line.
          EXPECT_EQ(std::string::npos, text.find(line, at + 1)) << std::hex << code;
        }
      }
    }
  }
}

// The music manager's codes, whole, as its windows show them: the settings
// window's, the manual window's refusals and the results of its operations.
// The code line is filled with the code and no platform error.
struct WholeText {
  uint32_t code;
  // The expected style bits; for 0xFF00AA00 the value 0x124 also equals QN in the case table
  // above.
  uint32_t style;
  const char* text;
};

// Rows without a code line are the questions and the completion notices.
const WholeText kMusicManagerTexts[] = {
    {0xFF00AA00, 0x124, "設定を初期状態に戻します。\r\nよろしいですか？"},
    {0xFF00AA01, 0x24, "自動転送フォルダに指定されたフォルダは存在しません。\r\n作成しますか？"},
    {0xFF00AA02, 0x30,
     "自動転送フォルダに指定されたフォルダはシステムフォルダのため、設定できません。\r\n\r\n"
     "別のフォルダを指定してください。\r\n\r\n(メッセージコード：FF00AA02)"},
    {0xFF00AA03, 0x30,
     "転送制限サイズの入力値が設定範囲外です。\r\n100～3000MBの間で入力してください。\r\n\r\n"
     "(メッセージコード：FF00AA03)"},
    {0xFF00AA04, 0x30,
     "転送制限ファイル数の入力値が設定範囲外です。\r\n20～5000個の間で入力してください。\r\n\r\n"
     "(メッセージコード：FF00AA04)"},
    {0xFF00AA05, 0x124,
     "ランダム転送時の音楽ファイル入れ替え割合が0％に設定されています。\r\n"
     "このままですと、ファイル入れ替えが行われない場合がありますが、よろしいですか？"},
    {0xFF00AA06, 0x124,
     "自動転送に設定されました。\r\nSDカード内の音楽データは入れ替わる可能性があるため\r\n"
     "必要なデータはバックアップしておくことをおすすめします。\r\n\r\n"
     "今すぐ自動転送を開始しますか？"},
    {0xFF00AA07, 0x124,
     "現在転送実行中です。\r\n設定を変更すると転送を中断します。\r\n\r\n"
     "設定を変更してよろしいですか？"},
    {0xFF00AA08, 0x30,
     "設定の保存に失敗しました。\r\nOstrovelleを再起動してください。\r\n"
     "再起動を行っても症状が改善されない場合は\r\nお手数ですがメッセージコードを控えて頂き\r\n"
     "カスタマーサポートセンターへお問い合わせください。\r\n\r\n(メッセージコード：FF00AA08)"},
    {0xFF00AA09, 0x30,
     "フォルダ作成に失敗しました。\r\n指定されたフォルダの操作権限がない可能性があります。\r\n"
     "他のフォルダを指定してください。\r\n\r\n(メッセージコード：FF00AA09)"},
    {0xFF00BB00, 0x30,
     "現在、ミュージックチャージ機能がSDカードアクセス中のためチャージすることは出来ません。\r\n"
     "転送方法を変更するか、しばらく経ってから操作してください。\r\n\r\n"
     "(メッセージコード：FF00BB00)"},
    {0xFF00BB01, 0x30,
     "現在、他の機能がSDカードにアクセス中のためチャージすることが出来ません。\r\n"
     "しばらく経ってから操作してください。\r\n\r\n(メッセージコード：FF00BB01)"},
    {0xFF00BB02, 0x124,
     "転送方法がマニュアル転送に設定されていません。\r\n"
     "設定を「マニュアル転送」に変更しますか？\r\n\r\n"
     "設定はミュージックチャージ設定から再度変更できます。"},
    {0xFF00BB03, 0x30,
     "マニュアル転送を起動できません。\r\nSDカードが正常に接続されていることを確認してください。"
     "\r\n\r\n(メッセージコード：FF00BB03)"},
    {0xFF00BB08, 0x124, "選択されたファイルを削除しますか？"},
    {0xFF00BB09, 0x40, "削除が完了しました。"},
    {0xFF00BB0B, 0x30, "削除に失敗しました。\r\n\r\n(メッセージコード：FF00BB0B)"},
    {0xFF00BB0C, 0x40, "コピーが完了しました。"},
    {0xFF00BB0D, 0x30, "コピー元フォルダが見つかりません。\r\n\r\n(メッセージコード：FF00BB0D)"},
    {0xFF00BB0E, 0x30, "コピー先フォルダが見つかりません。\r\n\r\n(メッセージコード：FF00BB0E)"},
    {0xFF00BB0F, 0x30, "コピーに失敗しました。\r\n\r\n(メッセージコード：FF00BB0F)"},
    {0xFF00BB10, 0x30,
     "SDカードの容量が不足しているため、\r\nコピーを中断しました。\r\n\r\n"
     "(メッセージコード：FF00BB10)"},
    {0xFF00BB11, 0x30,
     "5000ファイル以上は転送することが出来ません。\r\n\r\n(メッセージコード：FF00BB11)"},
    {0xFF00BB12, 0x30,
     "300フォルダ以上は転送することが出来ません。\r\n\r\n(メッセージコード：FF00BB12)"},
    // The rows whose placeholders the music manager fills itself.
    {0xFF00BB04, 0x30,
     "表示ファイル数が上限(%d件)を超えました。\r\n%d件まで表示します。\r\n\r\n"
     "(メッセージコード：%08X)"},
    {0xFF00BB06, 0x30,
     "%sは認識できない、または存在しないフォルダです。\r\n\r\n(メッセージコード：%08X)"},
    {0xFF00BB0A, 0x30, "%sは存在しないファイルです。\r\n\r\n(メッセージコード：%08X)"},
    {0xFF00BB13, 0x30, "%sは存在しないファイルです。\r\n\r\n(メッセージコード：%08X)"},
    {0xFF00BB15, 0x30, "%sは存在しないファイルです。\r\n\r\n(メッセージコード：%08X)"},
};

TEST(MessageTest, MusicManagerTextsWhole) {
  for (const WholeText& c : kMusicManagerTexts) {
    // A filled code line is followed by the online-help line, as in every
    // category that has one.
    std::string expected = c.text;
    // Only a filled code line starts with "FF". Rows still holding "%08X" stay as they are and get
    // no help line, and rows with no code line get none either. No platform error is passed, so
    // the code line has no suffix.
    if (expected.find("(メッセージコード：FF") != std::string::npos) expected += kHelp;
    uint32_t style = 0;
    EXPECT_EQ(expected, GetErrorMessage(c.code, &style, 0)) << std::hex << c.code;
    EXPECT_EQ(c.style, style) << std::hex << c.code;
  }
}

}  // namespace
