// Constant tables of the impact analysis: the five blocks and their inspector tags, the risk words, the
// area-change bands, the two text vocabularies (steel structures and hardware), and the field-name pattern
// tables by which a changed column is sorted into a block. Built once, never changed; readable from any
// thread.
#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace zelpan::impact {

// ---- Blocks -------------------------------------------------------------------------------------------

struct BlockInfo {
  int id;
  std::string_view name;  // block_name of a fresh BlockResult
};

inline constexpr std::array<BlockInfo, 5> BLOCKS = {{
    {1, "Документация"},
    {2, "Масса"},
    {3, "Переработка"},
    {4, "Покрытие"},
    {5, "Огнезащита"},
}};

inline constexpr std::array<std::pair<int, std::string_view>, 5> BLOCK_TO_TAG = {{
    {1, "block_doc"},
    {2, "block_mass"},
    {3, "block_rework"},
    {4, "block_coating"},
    {5, "block_fire"},
}};

// The inspector tag of a block id; "" for an id outside 1 to 5.
std::string_view block_to_tag(int block_id);

// ---- Risk words ---------------------------------------------------------------------------------------

inline constexpr std::string_view RISK_INFO = "ИНФО";
inline constexpr std::string_view RISK_CONSEQUENCE = "СЛЕДСТВИЕ";
inline constexpr std::string_view RISK_ATTENTION = "ВНИМАНИЕ";
inline constexpr std::string_view RISK_MEDIUM = "СРЕДНИЙ";
inline constexpr std::string_view RISK_HIGH = "ВЫСОКИЙ";
inline constexpr std::string_view RISK_CRITICAL = "КРИТИЧНО";
inline constexpr std::string_view RISK_PRECISION = "ТОЧНОСТЬ";

// Risk word -> inspector tag. "ТОЧНОСТЬ" is a word the inspector may meet; it reads as information.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> RISK_TO_TAG = {{
    {RISK_CRITICAL, "risk_critical"},
    {RISK_HIGH, "risk_high"},
    {RISK_MEDIUM, "risk_medium"},
    {RISK_ATTENTION, "risk_attention"},
    {RISK_CONSEQUENCE, "risk_consequence"},
    {RISK_INFO, "risk_info"},
    {RISK_PRECISION, "risk_info"},
}};

// The inspector tag of a risk word; "risk_info" for a word outside the table (the empty word included).
std::string_view risk_to_tag(std::string_view risk_word);

// The bar the inspector puts before a block's title (U+258C).
inline constexpr std::string_view _BAR = "▌";

// ---- Area-change bands --------------------------------------------------------------------------------
// m² for the largest absolute change, per cent for the largest relative change of a block's areas.

inline constexpr double AREA_INFO_MAX_M2 = 0.5;
inline constexpr double AREA_INFO_MAX_PCT = 5.0;
inline constexpr double AREA_MEDIUM_MAX_M2 = 5.0;
inline constexpr double AREA_MEDIUM_MAX_PCT = 15.0;
inline constexpr double AREA_HIGH_MAX_M2 = 20.0;
inline constexpr double AREA_HIGH_MAX_PCT = 30.0;

// ---- Vocabularies -------------------------------------------------------------------------------------

// The texts that differ between steel-structure BOMs and hardware or fastener BOMs.
struct Vocab {
  std::string_view item_noun;
  std::string_view item_noun_nom;
  std::string_view qty_conclusion;
  std::string_view design_no_impact;
  std::string_view peredel_conclusion;
  std::string_view summary_qty_up;
  std::string_view summary_qty_down;
  std::string_view summary_docs_only;
};

// Profile ids whose analysis uses the hardware vocabulary.
inline constexpr std::array<std::string_view, 2> _HARDWARE_PROFILES = {"grating_fasteners", "hardware_bom"};

// The two vocabularies. Callers tell them apart by address (the very table, never a copy).
extern const Vocab _VOCAB_STEEL;
extern const Vocab _VOCAB_HARDWARE;

// ---- Field-name pattern tables ------------------------------------------------------------------------
// A normalised header fits an alternative when every token of it occurs in the header as a substring;
// rows are tried in order and the first row with a fitting alternative gives its label.

struct PatternRow {
  std::string_view label;
  std::vector<std::vector<std::string_view>> alternatives;
};
using PatternTable = std::vector<PatternRow>;

extern const PatternTable BLOCK_1_PATTERNS;
extern const PatternTable BLOCK_2_PATTERNS;
extern const PatternTable BLOCK_3_PATTERNS;
extern const PatternTable BLOCK_4_PATTERNS;
extern const PatternTable BLOCK_5_PATTERNS;

// ---- Token lists of the revision totals --------------------------------------------------------------
// Lower-case tokens matched as substrings of a normalised column name (has_any_token). The revision summary
// tells total-mass, total-area and fire-protection columns apart with them.

inline constexpr std::array<std::string_view, 3> TOTAL_MASS_PER_PIECE_MARKS = {"1 шт", "1pc", "1 pc"};
inline constexpr std::array<std::string_view, 6> TOTAL_MASS_MARKS = {"всех", "всего", "all", "итого", "total", "gross"};
// The words of _is_per_item_scope.
inline constexpr std::array<std::string_view, 6> PER_PIECE_MARKS = {"1 шт", "1шт", "1 pc", "1pc", "per item", "на 1"};
// The words of _is_total_scope.
inline constexpr std::array<std::string_view, 4> TOTAL_SCOPE_MARKS = {"всех", "всего", "all", "total"};
inline constexpr std::array<std::string_view, 6> FIRE_PROTECTION_MARKS = {
    "fire proof", "fireproof", "fire protection", "fireprotection", "pfp", "intumescent"};
inline constexpr std::array<std::string_view, 3> AREA_QUANTITY_MARKS = {"qty", "mq", "m2"};
inline constexpr std::array<std::string_view, 3> PRIMER_MARKS = {"грунт", "primer", "ground"};

// ---- Canonical labels the finders and conclusions look for --------------------------------------------

inline constexpr std::string_view LABEL_QTY = "Кол-во";
inline constexpr std::string_view LABEL_DP = "DP";
inline constexpr std::string_view LABEL_MARK = "Марка";
inline constexpr std::string_view LABEL_CONSTRUCTION = "Конструкция";
inline constexpr std::string_view LABEL_ELEMENT_NAME = "Название элемента";
inline constexpr std::string_view LABEL_DRAWING_REVISION = "Ревизия чертежа";
inline constexpr std::string_view LABEL_DRAWING_NUMBER = "Номер чертежа";
inline constexpr std::string_view LABEL_SYSTEM_ID = "Системный ID";
inline constexpr std::string_view LABEL_WEIGHT = "Вес";
inline constexpr std::string_view LABEL_NET_WEIGHT = "Вес нетто";
inline constexpr std::string_view LABEL_WELD_WEIGHT = "Вес сварки 1%";
inline constexpr std::string_view LABEL_TOTAL_WEIGHT = "Вес ИТОГО со сваркой";
inline constexpr std::string_view LABEL_DIMENSIONS = "Габарит BxHxL";
inline constexpr std::string_view LABEL_MAIN_PROFILE = "Главный профиль";
inline constexpr std::string_view LABEL_MATERIAL = "Материал";
inline constexpr std::string_view LABEL_STEEL_GRADE = "Марка стали";
inline constexpr std::string_view LABEL_LENGTH = "Длина главного элемента";
inline constexpr std::string_view LABEL_LINEAR_WEIGHT = "Вес 1п/м / фактич. вес";
inline constexpr std::string_view LABEL_PACKET_THICKNESS = "Толщина пакета";
inline constexpr std::string_view LABEL_HEIGHT = "Высота";
inline constexpr std::string_view LABEL_WIDTH = "Ширина";
inline constexpr std::string_view LABEL_COATING_TYPE = "Тип покрытия";
inline constexpr std::string_view LABEL_COATING_COLOR = "Цвет покрытия";
inline constexpr std::string_view LABEL_RAL = "RAL";
inline constexpr std::string_view LABEL_PAINTED_AREA = "S[м2] общая конструкции";
inline constexpr std::string_view LABEL_UNPAINTED_AREA = "S[м2] неокраш. пов.";
inline constexpr std::string_view LABEL_AKZ_AREA = "S[м2] под АКЗ";
inline constexpr std::string_view LABEL_COATING_AREA = "Площадь покрытия";
inline constexpr std::string_view LABEL_FIRE_LIMIT = "Предел огнестойкости";

}  // namespace zelpan::impact
