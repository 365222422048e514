// Listed definitions of the paid cloud tools and of the finished-video check.

#include "mcp-kit/MCPVocabulary.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/MCPFilmSchema.h"
#include "mcp-kit/tools/ToolBuilders.h"

#include <stdexcept>

namespace mcpkit {

using namespace tools::kit;

namespace {

// One flat schema serves image, video, music, lipsync and cutout requests. Only kind is required,
// because what else is needed depends on the kind, the model and the stage of the call: prompt,
// for example, is required for generators but omitted for lipsync and cutouts. Such conditions are
// written into the descriptions, not into the schema structure, so a new argument needs a
// description that says when it applies. The definition is rebuilt on every call, unlike the
// cached one for inspectVideo.
MCPToolDefinition generateMedia() {
    // Built by hand because the shared builders each describe a single type, while duration
    // accepts three. A value has to match one branch: 5, "auto" and null pass, but "5" does not,
    // since the string branch allows only "auto". The number branch sets no minimum or maximum;
    // the seconds a model really offers come from the catalog, as the description says.
    const JSONValue duration = obj({
        {"anyOf", list({obj({{"type", text("number")}}),
                        obj({{"type", text("string")}, {"enum", textList({"auto"})}}),
                        obj({{"type", text("null")}})})},
        {"description", text("Catalog seconds; Wan also null/auto.")},
    });
    // The property named film is the key that MCPFilmSchema::validation replaces with the full
    // story schema, so renaming it here alone would leave the placeholder in place and add a
    // second property. seam_review, in contrast, already carries its real schema. The str builder
    // takes nothing but a description, so limits such as the 1-128 characters of idempotency_key
    // are told to the caller in words and are not schema constraints. The closing flags mark the
    // tool as neither read-only nor destructive, but open to the outside world.
    return make(
        MCPToolName::generateMedia, "Generate media",
        sentences({
            "Generate media, lipsync or cutouts with Pellam credits.",
            "Read get_status models=true for controls and limits.",
            "Official film: get_status film_contract=true describes prepare/quote/review/submit in an owned saved "
            "project.",
            "Stable idempotency_key required; expired/changed quotes need new review.",
            "quote_only never uploads/reserves.",
            "Drafts: lowest image tier, 720p-class video.",
            "ask_for_approval upgrades return needs_confirmation: ask then repeat with confirm_token.",
            "full_access proceeds/notifies; both obey the hard daily credit limit.",
            "Use conversation-language notices.",
            "Image preferences: Seedream for Asian subjects, Nano 2 otherwise.",
            "Video: MiniMax H3, Omni, Veo Fast, Seedance 2.0.",
            "quality=highest requires unrestricted quality.",
            "image_to_video uses image/last_image; multimodal uses arrays.",
            "Lipsync omits prompt; cutouts use image operation=remove_background.",
            "Wait with get_job.",
            "Unknown/delivery failures recover the original, never replay.",
            "Confirmed refunded terminal failures may start a new approved operation.",
            "Successful output stays charged; only billing proves refunds.",
            "Results stay in the library; add_clips imports them.",
            "Narration: add_voiceover; subtitles: generate_subtitles.",
            "cancel_job attempts queued cancellation.",
            "Preflight is not output acceptance.",
        }),
        object(
            {
                {"kind", words("What to make.", MCPVocabulary::generationKinds)},
                {"prepare_references", boolean("Prepare render/upload images; omit film/quote_only/tokens. get_job "
                                               "returns render/assets. No quote/reservation.")},
                {"prepared_references", str("Local real-asset token; repeat exact image paths/roles. "
                                            "Account/project/file changes invalidate it.")},
                // Only a placeholder: calls are checked against the full film schema.
                {"film", object({}, {}, "Strict public original-film story; full schema: get_status "
                                        "film_contract=true.")},
                {"quote_token", str("Official quote token; unchanged submit plus explicit seam_review.")},
                {"seam_review", MCPFilmSchema::review()},
                {"prompt", str("Required for generators; omit for lipsync/cutouts.")},
                {"operation", words("Image operation; matching model required.", {"generate", "remove_background"})},
                {"idempotency_key", str("Stable key, 1-128 chars; reuse unchanged after lost answers.")},
                {"video", str("Local lipsync video; catalog formats.")},
                {"audio", str("Local lipsync MP3/WAV; measured for quote.")},
                {"document", str("Wan: local document, exclusive with web_url.")},
                {"web_url", str("Wan: public HTTP(S) page, exclusive with document.")},
                {"model", str("Public model id; default compatible preference.")},
                {"image_context", words("Subject context; default other, including mixed/unclear.", {"asian", "other"})},
                {"quality", words("Video quality; highest requires unrestricted request.", {"standard", "highest"})},
                {"input_mode", words("Video mode; default inferred.", {"frames", "multimodal"})},
                {"image", str("Local first frame, image reference, lip-sync portrait or cutout input.")},
                {"last_image", str("Optional final frame with image, in frames mode.")},
                {"reference_images", stringArray("Image file path.", "Ordered image references.")},
                {"reference_videos", stringArray("MP4/MOV path.", "Ordered videos; catalog limits.")},
                {"reference_audio", stringArray("MP3/WAV path.", "Ordered audio; catalog limits.")},
                {"auto_fallback", boolean("Deprecated; false only. Automatic model replacement is disabled.")},
                {"duration", duration},
                {"title", str("HeyGen: optional label; catalog character limit.")},
                {"enable_caption", boolean("HeyGen: false default; captions/burn-in not guaranteed.")},
                {"enable_dynamic_duration", boolean("HeyGen: false; native length limits apply.")},
                {"disable_music_track", boolean("HeyGen: omit provider music, default false.")},
                {"enable_speech_enhancement", boolean("HeyGen: enhance speech, default false.")},
                {"start_time", number("HeyGen: processing start in source seconds; default beginning.", 0.0)},
                {"end_time", number("HeyGen: start < end <= source length; no billing discount.", 0.0)},
                {"enable_transcription",
                 boolean("H3 Max: false default follows waveform; true uses transcription.")},
                {"enable_prompt_expansion", boolean("Wan: true; required for document/page.")},
                {"enable_thinking", boolean("Wan: omitted is automatic; document/page requires true.")},
                {"enable_safety_checker",
                 boolean("Safety toggle, true default; disabling needs provider authorization.")},
                {"sync_mode", boolean("Cutout: false default; still returns async job/durable PNG.")},
                {"seed", number("Integer seed in catalog range.")},
                {"resolution", str("Default lowest image tier/720p-class video; upgrades follow approval mode.")},
                {"quote_only",
                 boolean("true: validate and quote only, no uploads, generation, reservation or charge.")},
                {"approval_scope", words("Default once; project requires explicit approval of this spec and "
                                         "per-task ceiling.",
                                         {"once", "project"})},
                {"user_requested_overrides",
                 boolean("true ONLY for the user's explicit exact overrides, never the assistant's plan. "
                         "Budgets/settings confirmation still apply.")},
                {"aspect_ratio", str("Catalog aspect; default canvas, frame video follows image.")},
                {"generate_audio", boolean("Video audio toggle, only when offered by model.")},
                {"instrumental", boolean("Music only: no singing (default true).")},
                {"lyrics", str("Music only, with instrumental=false: the words to sing.")},
                {"name", str("File name; default from prompt.")},
                {"confirm_token", confirmToken()},
            },
            {"kind"}),
        false, false, true);
}

// Only clip_id is required; tier, target and range each have a default that their description
// spells out. The permitted words come from MCPVocabulary, yet the description also names models
// and short sides in plain text. When those lists change, the sentences have to be changed with
// them, or the caller reads one set of choices and is held to another.
MCPToolDefinition upscaleClip() {
    // Nothing here measures the clip, so the length and frame rate limits reach the caller only as
    // text. Handles count towards the 30 s: a clip of 29.5 s has half a second left for them in
    // total. The destructive flag is false, which fits the promise that the replacement is one
    // undo step and the originals stay available. The open-world flag is true because the source
    // goes to an outside paid service.
    return make(
        MCPToolName::upscaleClip, "Upscale clip",
        sentences({
            "Paid upscale of a video clip's source through Pellam; requires its key.",
            "Completion replaces every clip using that file in this project (one undo); originals stay available "
            "to compare or revert.",
            "Use source_size below the canvas: plain scaling adds no detail.",
            "Returns job_id: get_job reports phase, queue_position, transfer_percent, phase_seconds, "
            "typical_seconds; completion gives replaced_ids, file, width, height, credits_charged.",
            "Results stay in the library.",
            "Models: topaz-starlight (default; 1080p/2160p) or bytedance-upscaler-pro.",
            "Targets: 1080p, 1440p, 2160p short side.",
            "range=clip adds up to 1s handles; longest covers other uses; file sends the whole source.",
            "At most 30 s including handles, 30 fps.",
            "The daily credit limit is a hard cap in both modes: notify users to raise it in Settings.",
            "Upscale exceeds draft settings: ask_for_approval returns needs_confirmation; ask then repeat with "
            "confirm_token.",
            "full_access proceeds and notifies.",
            "cancel_job attempts queued cancellation; check original billing afterward.",
        }),
        object(
            {
                {"clip_id", str("The video clip whose source file to upscale (get_timeline).")},
                {"approval_scope",
                 words("once by default; project only with explicit project-wide agreement.", {"once", "project"})},
                {"user_requested_overrides", boolean("true only if the user explicitly requested this paid upscale; "
                                                     "never infer from the assistant's plan.")},
                {"tier", words("Which Pellam model (default topaz-starlight).", MCPVocabulary::upscaleTiers)},
                {"target", words("Short side to reach (default: what the canvas needs).", MCPVocabulary::upscaleTargets)},
                {"range", words("How much of the file to send (default: longest when another clip uses more of it, "
                                "else clip).",
                                MCPVocabulary::upscaleRanges)},
                {"confirm_token", confirmToken()},
            },
            {"clip_id"}),
        false, false, true);
}

}  // namespace

// Picks the builder for one of the two paid tools and returns a fresh copy, so a caller may change
// the result without affecting later calls. A new paid tool needs its own builder and a line here;
// until then its name ends in the exception below.
MCPToolDefinition MCPGenerationTools::definition(MCPToolName name) {
    if (name == MCPToolName::generateMedia) return generateMedia();
    if (name == MCPToolName::upscaleClip) return upscaleClip();
    // Also reached for inspectVideo, although its definition is in this same source: that one is
    // handed out by inspectVideoDefinition. Throwing keeps a wrongly routed name from being listed
    // with an empty or unrelated definition.
    throw std::invalid_argument("not a generation tool");
}

// Takes no name because it serves a single tool, and so has no failure branch for a wrong one. It
// returns a reference to one shared object instead of a new value per call, which works because
// nothing in the definition depends on the caller.
const MCPToolDefinition& MCPInspectTools::inspectVideoDefinition() {
    // No required list is passed, and object defaults to an empty one, so a call with no arguments
    // is valid and falls back on the defaults in the descriptions. The bounds catch likely slips:
    // silence_db must lie between -80 and -10, so -45 passes and 45, with its minus sign
    // forgotten, does not. from and to are only kept from being negative; that from comes before
    // to is not expressed. The tool is not marked read-only: it never edits, but it starts a job
    // that produces screenshots and temporary WAV files.
    static const MCPToolDefinition value = make(
        MCPToolName::inspectVideo, "Inspect finished video",
        "Check finished output/mixed-audio seams: cutoffs, overlaps, silence; black frames and subtitle "
        "bounds/overlaps. Never edits. For source levels/beats use listen; words use transcribe.\n"
        "Example: {\"image\":false}\n"
        "Returns job_id; get_job gives suspect times/reasons, screenshots and temporary WAV auditions. Defaults: "
        "seams + last 3s; from/to selects a range. Uses project style; file must match timeline. Sampled suspects "
        "need human review; no transcription; external reads may need approval.",
        object({
            {"file", str("Optional matching export, same length/timestamps.")},
            {"from", number("Timeline start seconds (default 0).", 0.0)},
            {"to", number("Timeline end seconds (default end).", 0.0)},
            {"silence_db", number("Silent below dBFS (default -45).", -80.0, -10.0)},
            {"min_silence", number("Minimum silent seconds (default 0.5).", 0.1, 10.0)},
            {"image", boolean("Suspect screenshots, default true.")},
            {"confirm_token", confirmToken()},
        }),
        false, false, false);
    // Built during the first call and kept until exit. Callers that want a variant have to copy
    // it, since the reference is const.
    return value;
}

}  // namespace mcpkit
