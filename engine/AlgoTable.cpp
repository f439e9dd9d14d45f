/*
 * Holds the constant data that describes the eleven algorithms, and builds the choice lists for
 * tempo sync, the quantiser scale and the preset categories. Each kAlgos entry gives the names,
 * the tooltip, the number of valid parameters, and for each parameter its ID, dial caption,
 * randomiser range and drift depth, followed by the sync parameter ID, the parameter that sync
 * replaces and the sync unit. The list functions build their list once, on first call, and return
 * it by reference. syncChoices and syncBeats are parallel: choice index i names the note value
 * whose length in beats is beats[i].
 */
#include "AlgoTable.h"

namespace brx
{
const AlgoInfo kAlgos[kNumAlgos] = {
    { "RPLS", "RPLS - Varispeed Echo",
        "バリスピード・マルチタップエコー。ダブ、シューゲイザー、ライブエコーに",
        4,
        {
            { "time", "Time", "ディレイタイム (ms)。SYNCで音価指定", 80.0f, 1200.0f, 0.06f },
            { "feedback", "Feedback", "フィードバック量。上げるほどリピートが続く", 0.15f, 0.7f, 0.04f },
            { "modrate", "Rate", "テープ揺れLFOの速さ (Hz)", 0.05f, 1.2f, 0.06f },
            { "moddepth", "Depth", "テープ揺れの深さ。ピッチが滲む", 0.1f, 0.7f, 0.08f },
            {},
        },
        "time_sync", 0, 1 },
    { "GLUT", "GLUT - Granular Sampler",
        "リアルタイム・グラニュラーサンプラー。アンビエント、テクスチャ、IDMに",
        5,
        {
            { "glut_pos", "Position", "バッファ内の読み出し位置", 0.1f, 0.9f, 0.1f },
            { "glut_size", "Size", "グレインの長さ (ms)", 30.0f, 350.0f, 0.08f },
            { "glut_density", "Density", "1秒あたりのグレイン数", 3.0f, 35.0f, 0.06f },
            { "glut_pitch", "Pitch", "グレインのピッチ (半音)。SCALEでクオンタイズ", -7.0f, 12.0f, 0.02f },
            { "glut_jitter", "Jitter", "読み出し位置のランダム化", 0.05f, 0.8f, 0.1f },
        },
        nullptr, -1, 0 },
    { "CRANES", "CRANES - Stereo Looper",
        "独立リードヘッドのバリスピード・ルーパー。ライブルーピング、ドローンに",
        4,
        {
            { "cr_start", "Start", "ループ開始位置", 0.0f, 0.8f, 0.08f },
            { "cr_length", "Length", "ループの長さ", 0.1f, 0.9f, 0.08f },
            { "cr_speed", "Speed", "再生速度。マイナスで逆再生", -1.5f, 1.5f, 0.05f },
            { "cr_smooth", "Smooth", "パラメータ変化の滑らかさ", 0.1f, 0.8f, 0.0f },
            {},
        },
        nullptr, -1, 0 },
    { "BARCODE", "BARCODE - Random Slicer",
        "ランダム・スライサー。グリッチ、リズミックなテクスチャに",
        4,
        {
            { "bc_slices", "Slices", "バッファの分割数", 4.0f, 24.0f, 0.0f },
            { "bc_rate", "Rate", "スライス発音の頻度 (Hz)。SYNCで音価指定", 1.0f, 12.0f, 0.06f },
            { "bc_prob", "Prob", "発音する確率", 0.5f, 1.0f, 0.06f },
            { "bc_pitchvar", "Pitch Var", "ピッチ変化幅 (±半音)。SCALEでクオンタイズ", 0.0f, 7.0f, 0.04f },
            {},
        },
        "bc_sync", 1, 2 },
    { "REELS", "REELS - Tape Player",
        "ワウ/フラッター付きテープシミュレータ。ローファイ、ヴィンテージに",
        4,
        {
            { "rl_speed", "Speed", "テープ速度。0でテープストップ", 0.5f, 1.5f, 0.05f },
            { "rl_wow", "Wow", "ゆっくりした揺れ (0.7Hz)", 0.1f, 0.8f, 0.1f },
            { "rl_flutter", "Flutter", "細かい揺れ (7.5Hz)", 0.05f, 0.7f, 0.1f },
            { "rl_sat", "Sat", "テープ飽和。音が温かく潰れる", 0.1f, 0.8f, 0.08f },
            {},
        },
        nullptr, -1, 0 },
    { "GLACIERS", "GLACIERS - Time Stretch",
        "paulstretch系タイムストレッチ。アンビエント、サウンドスケープに",
        4,
        {
            { "gl_stretch", "Stretch", "伸縮率。小さいほど引き伸ばす", 0.03f, 0.5f, 0.06f },
            { "gl_window", "Window", "グレインウィンドウの長さ (ms)", 200.0f, 1800.0f, 0.08f },
            { "gl_diffusion", "Diffusion", "読み出し位置のランダム化", 0.2f, 0.9f, 0.1f },
            { "gl_pitch", "Pitch", "ピッチ (半音)。SCALEでクオンタイズ", -12.0f, 12.0f, 0.02f },
            {},
        },
        nullptr, -1, 0 },
    { "OTIS", "OTIS - Feedback Looper",
        "自己発振フィードバック・ルーパー。無限ドローン、サウンドアートに",
        4,
        {
            { "ot_loop", "Loop", "ループの長さ", 0.1f, 0.9f, 0.08f },
            { "ot_speed", "Speed", "再生速度。マイナスで逆再生", -1.5f, 1.5f, 0.05f },
            { "ot_feedback", "Feedback", "フィードバック。100%超で自己発振", 0.4f, 0.98f, 0.03f },
            { "ot_drive", "Drive", "ソフト飽和", 0.05f, 0.6f, 0.08f },
            {},
        },
        nullptr, -1, 0 },
    { "POOLS", "POOLS - Shimmer Reverb",
        "シマーリバーブ。ヒーリング、エーテリアルに",
        4,
        {
            { "po_decay", "Decay", "残響の長さ", 0.4f, 0.92f, 0.04f },
            { "po_damping", "Damping", "高域の減衰", 0.1f, 0.7f, 0.08f },
            { "po_shimmer", "Shimmer", "ピッチシフト・フィードバック量", 0.2f, 0.9f, 0.08f },
            { "po_pitch", "Pitch", "シマーのピッチ (+12が定番)。SCALEでクオンタイズ", 0.0f, 24.0f, 0.0f },
            {},
        },
        nullptr, -1, 0 },
    { "AMEN", "AMEN - Sample Mangler",
        "ブレイクコア・マングラー。ジャングル、IDMに",
        4,
        {
            { "am_rate", "Rate", "スライス発音の頻度 (Hz)。SYNCで音価指定", 2.0f, 14.0f, 0.06f },
            { "am_reverse", "Reverse", "逆再生する確率", 0.1f, 0.7f, 0.08f },
            { "am_retrig", "Retrig", "リトリガーする確率", 0.1f, 0.8f, 0.08f },
            { "am_pitchvar", "Pitch Var", "ピッチ変化幅 (±半音)。SCALEでクオンタイズ", 0.0f, 10.0f, 0.04f },
            {},
        },
        "am_sync", 0, 2 },
    { "GREYHOLE", "GREYHOLE - Granular Echo",
        "グラニュラー・エコー。ダブ、実験音響に",
        4,
        {
            { "gh_delay", "Delay", "ディレイタイム (ms)。SYNCで音価指定", 80.0f, 1200.0f, 0.06f },
            { "gh_feedback", "Feedback", "フィードバック量", 0.2f, 0.75f, 0.04f },
            { "gh_diffusion", "Diffusion", "グレインの散らばり", 0.2f, 0.9f, 0.1f },
            { "gh_pitch", "Pitch", "グレインのピッチ (半音)。SCALEでクオンタイズ", -7.0f, 7.0f, 0.02f },
            {},
        },
        "gh_sync", 0, 1 },
    { "SLICER", "SLICER - Live Cutter",
        "ライブ・カット。stutter、グリッチ、ライブパフォーマンスに",
        4,
        {
            { "sl_rate", "Rate", "カットの頻度 (Hz)。SYNCで音価指定", 2.0f, 24.0f, 0.06f },
            { "sl_jump", "Jump", "スライスを変更する確率", 0.3f, 1.0f, 0.08f },
            { "sl_reverse", "Reverse", "逆再生する確率", 0.0f, 0.6f, 0.08f },
            { "sl_pitch", "Pitch", "ピッチ (半音)。SCALEでクオンタイズ", -7.0f, 7.0f, 0.02f },
            {},
        },
        "sl_sync", 0, 2 },};

const juce::StringArray& syncChoices()
{
    // Index 0, "Free", is the default of every sync choice parameter. The other entries must stay
    // in the same order as the beats array in syncBeats.
    static const juce::StringArray list { "Free", "1/1", "1/2", "1/2D", "1/2T", "1/4", "1/4D", "1/4T",
                                          "1/8", "1/8D", "1/8T", "1/16", "1/16D", "1/16T", "1/32" };
    return list;
}

double syncBeats (int choice)
{
    // Lengths are in quarter-note beats: 1/1 is 4 beats, a dotted value is 1.5 times its plain
    // value and a triplet is 2/3 of it. For example, "1/8D" at index 9 gives 0.5 * 1.5 = 0.75, and
    // "1/4T" at index 7 gives 2/3.
    static constexpr double beats[] = { 0.0, 4.0, 2.0, 3.0, 4.0 / 3.0, 1.0, 1.5, 2.0 / 3.0,
                                        0.5, 0.75, 1.0 / 3.0, 0.25, 0.375, 1.0 / 6.0, 0.125 };
    // A negative or too-large choice returns 0.0, the same value as "Free", so a bad index never
    // reads past the array.
    if (choice < 0 || choice >= (int) std::size (beats))
        return 0.0;
    return beats[choice];
}

const juce::StringArray& scaleChoices()
{
    // The index into this list is the stored value of the "scale" choice parameter, so index 0,
    // Chromatic, is its default.
    static const juce::StringArray list { "Chromatic", "Major", "Minor", "Penta", "Oct+5th" };
    return list;
}

const juce::StringArray& presetCategories()
{
    static const juce::StringArray list { "Ambient", "Drums", "Vocal", "Live", "Texture", "Broken" };
    return list;
}
} // namespace brx
