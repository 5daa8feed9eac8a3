// The launcher's charge rules; see ChargeStatus.h.
#include "launcher/ChargeStatus.h"

#include "ChargeKind.h"

namespace mainwin::charge {

namespace {

// One row of the status-line table: a status type and the text StatusTypeText returns for it.
struct TypeText {
  int type;
  const char* text;
};

// The result types 10 to 29 come in four rows per kind, in the order done, failed, skipped,
// nothing new. OutcomeOf relies on that order when it adds 0, 1, 2 or 3 to a kind's first result
// type. Types 1 to 6 are running lines and 40 onward are menu hints. A type with no row, such as 0
// or 7 to 9, gets an empty text.
constexpr TypeText kTexts[] = {
    {1, "プローブデータアップロード中"},
    {2, "マップチャージ中"},
    {3, "渋滞情報更新中"},
    {4, "Stratovine更新中"},
    {5, "ミュージックチャージ中"},
    {6, "サーバー情報チェック中"},
    {10, "プローブデータアップロード完了"},
    {11, "プローブデータアップロード失敗"},
    {12, "プローブデータアップロードスキップ"},
    {13, "プローブデータなし"},
    {14, "マップチャージ完了"},
    {15, "マップチャージ失敗"},
    {16, "マップチャージスキップ"},
    {17, "マップチャージ最新情報なし"},
    {18, "渋滞情報更新完了"},
    {19, "渋滞情報更新失敗"},
    {20, "渋滞情報更新スキップ"},
    {21, "渋滞情報最新情報なし"},
    {22, "Stratovine更新完了"},
    {23, "Stratovine更新失敗"},
    {24, "Stratovine更新スキップ"},
    {25, "Stratovine最新情報なし"},
    {26, "ミュージックチャージ完了"},
    {27, "ミュージックチャージ失敗"},
    {28, "ミュージックチャージスキップ"},
    {29, "ミュージックチャージ最新情報なし"},
    {40, "クリックでメニューを開きます"},
    {41, "クリックでメニューを格納します"},
    {42, "データ取得関連の操作ができます"},
    {43, "各種データの取得を開始します"},
    {44, "設定を行います"},
    {45, "音楽転送関連の操作ができます"},
    {46, "音楽ファイルを選択して転送します"},
    {47, "音楽ファイルの転送設定を行います"},
    {48, "関連webサイトへご案内します"},
    {49, "お客様登録サイトを開きます"},
    {51, "Ostrovelle関連サイトを開きます"},
    {53, "各種情報を表示します"},
    {54, "バージョン情報を表示します"},
    {55, "SDカード情報を表示します"},
    {56, "オンラインヘルプを開きます"},
    {60, "SDカードを取り出します。"},
    {61, "処理を中止します。"},
};

// The row's index in kKinds is the kind's slot, and first_result is the "done" row of its four
// result types.
struct KindRow {
  uint32_t kind;
  int first_result;
};

// The row order fixes each kind's slot and has to match the order of StateImageOfSlot in the
// launcher window. Reordering the rows would make the wrong state image move.
constexpr KindRow kKinds[kKindCount] = {
    {CHARGE_KIND_PROBE, 10},   {CHARGE_KIND_MAP, 14},   {CHARGE_KIND_TIDEWHEEL, 18},
    {CHARGE_KIND_WEATHER, 22}, {CHARGE_KIND_MUSIC, 26},
};

// A probe upload that sent its data but skipped blocks without a nickname:
// done, with a box that says so.
constexpr uint32_t kCodeDoneChecked = 267;
// For the probe and CHARGE_KIND_TIDEWHEEL kinds, this is compared with the whole 24-bit code.
constexpr uint32_t kCodeUserUnknown = 0x200205;
// The mask clears bits 16 to 19 of the map word, so map words that differ only in those bits count
// as one unknown-user result.
constexpr uint32_t kMapUserUnknownMask = 0xF0FFFF;
constexpr uint32_t kMapUserUnknown = 0x20000B;

// Only these exact whole words, with the kind byte included, offer registration. Every other word
// gives false.
bool OffersRegistration(uint32_t word) {
  return word == 0x1200201 || word == 0x1200202 || word == 0x1200205 || word == 0x1200207;
}

}  // namespace

std::string StatusTypeText(int type) {
  for (const TypeText& row : kTexts) {
    // This returns a copy of the first matching row's text.
    if (row.type == type) return row.text;
  }
  return std::string();
}

int RunningStatusType(uint32_t kind) {
  switch (kind) {
    case CHARGE_KIND_PROBE:
      return 1;
    case CHARGE_KIND_MAP:
    // Kind 0x20 shares the map's running line but has no slot, so it gets no state image.
    case 0x20:
      return 2;
    case CHARGE_KIND_TIDEWHEEL:
      return 3;
    case CHARGE_KIND_WEATHER:
      return 4;
    case CHARGE_KIND_MUSIC:
      return 5;
    default:
      return 0;
  }
}

int KindSlot(uint32_t kind) {
  // This is a linear search of kKinds; any kind without a row gives -1.
  for (int i = 0; i < kKindCount; ++i) {
    if (kKinds[i].kind == kind) return i;
  }
  return -1;
}

int FirstResultType(uint32_t kind) {
  const int slot = KindSlot(kind);
  return slot < 0 ? 0 : kKinds[slot].first_result;
}

ResultOutcome OutcomeOf(uint32_t word) {
  ResultOutcome outcome;
  // A word below 1 << 24 carries kind 0 and keeps the default outcome: no slot, no box and no user
  // removal.
  if (word < 0x1000000) return outcome;
  const uint32_t kind = word >> 24;
  const uint32_t code = word & 0xFFFFFF;
  const uint32_t low = code & 0xFFFF;
  outcome.slot = KindSlot(kind);
  if (outcome.slot >= 0) {
    const int first = FirstResultType(kind);
    // Success and kCodeDoneChecked are compared against the full 24-bit code, but skip and no-data
    // are matched on the code's low 16 bits only. For example, a map word whose low 16 bits are
    // CHARGE_RESULT_SKIP gives kFrameSkipped and status type 14 + 2 = 16.
    if (code == CHARGE_RESULT_SUCCESS || code == kCodeDoneChecked) {
      outcome.frame = kFrameDone;
      outcome.status_type = first;
    } else if (low == CHARGE_RESULT_SKIP) {
      outcome.frame = kFrameSkipped;
      outcome.status_type = first + 2;
    } else if (low == CHARGE_RESULT_NODATA) {
      outcome.frame = kFrameSkipped;
      outcome.status_type = first + 3;
    } else {
      outcome.frame = kFrameFailed;
      outcome.status_type = first + 1;
    }
  }
  // A box shows for any non-zero code except abort, skip and no data, even when the kind has no
  // slot.
  outcome.shows_box = code != 0 && low != CHARGE_RESULT_ABORT && low != CHARGE_RESULT_SKIP &&
                      low != CHARGE_RESULT_NODATA;
  outcome.removes_user =
      ((kind == CHARGE_KIND_PROBE || kind == CHARGE_KIND_TIDEWHEEL) && code == kCodeUserUnknown) ||
      (kind == CHARGE_KIND_MAP && (word & kMapUserUnknownMask) == kMapUserUnknown);
  outcome.offers_registration = OffersRegistration(word);
  return outcome;
}

// Example: at percent 30 the quarter frame is 3, but if frame 3 is already shown it returns 2, so
// successive ticks alternate between 3 and 2. Any percent above 74 other than 100 uses frame 5.
int RunningFrame(uint32_t percent, int shown_frame) {
  if (percent == 100) return kFrameDone;
  int frame = 5;
  if (percent <= 24) {
    frame = 2;
  } else if (percent <= 49) {
    frame = 3;
  } else if (percent <= 74) {
    frame = 4;
  }
  return shown_frame == frame ? frame - 1 : frame;
}

std::string DotCells(int dots) {
  std::string cells;
  // Each cell is a full-width dot while its index is below `dots`, else two spaces. Dots 0 gives
  // three blank cells, and 3 or more gives three dots.
  for (int i = 0; i < 3; ++i) cells += i < dots ? "．" : "  ";
  return cells;
}

}  // namespace mainwin::charge
