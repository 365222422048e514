#!/usr/bin/env python3
"""A stand-in for the Pellam cloud service, for the cloud client's tests.

HTTPS on 127.0.0.1 (python's http.server in TLS, a thread per connection). Started as

    pellam_standin.py --cert CERT --key KEY --root FOLDER

it reads the one API key it accepts from the first line of its standard input (so that the key
never shows in a process listing), prints its port on the first line of standard output and
serves until it is terminated. Uploaded files are kept in FOLDER/storage.

The service, below the base path /api/orvik/v1 (every path here needs the header
"Authorization: Bearer KEY", else 401 "invalid_key"):

  GET  me                 the account: {"account": {"id", "email"}, "credits": {"balance"},
                          "orvik": {"min_version", "max_running_jobs", "recharge_url"},
                          "server_time"}; the balance is the stand-in's own (submissions reserve,
                          cancellations refund). Switch "me" replaces the whole answer.
  GET  models             the catalogue {"models": [...], "billing_policy": {...}}; switch
                          "catalogue" replaces it. The default offers models of the six kinds,
                          each with title, price hint (from PRICES), params, limits, defaults and
                          inputs: image "seedream5-flash", "nano2", "ideogram-remove-background"
                          (operation "remove_background", one required image_url); image_to_video
                          and text_to_video each "minimax-h3" (durations 6, 10), "veo-fast"
                          (4, 6, 8; 16:9 and 9:16; an audio toggle), "seedance-2-pro" (3-12 s,
                          modes frames and multimodal, "enable_caption", limits
                          "max_duration_seconds" 12 and "max_caption_bytes" 4096); music
                          "music-1"; sound_effect "sfx-1" (wav or mp3); lipsync "lipsync-1"
                          (image_url or video_url with a required audio_url); and two upscale
                          models: "upscale-2x" (no targets) and "topaz-starlight" (params
                          "target" 1080p, 2K, 4K; credits by target; limits
                          "max_source_seconds" 60 and "max_upload_bytes" 524,288,000; a
                          required video_url); two voice models: "pellam-voice-1" (kind
                          "voice"; params "voice" aria, basil, cora and "language_code" en, es,
                          fr, de, pt, zh; limit "max_characters" 2500) and "pellam-voice-clone-1"
                          (kind "voice_clone"; params "language" cmn, de, en_gb, en_us, es,
                          fr_fr, pt_br; limits "max_characters_by_language" 300 for cmn, 1000
                          for the others, and "max_reference_seconds" 30; input
                          "reference_audio_url" required).
  POST quote              a job request {"kind", "model", ...} -> {"credits", "typical_seconds"}:
                          switch "quote"; else with switch "generation" the model's PRICES entry
                          (per job, or per second of params "duration" / a lip-sync's
                          "audio_seconds", 5 s when absent, 10 s at most) and the kind's
                          TYPICAL_SECONDS; else 5 and 30. A voice job is priced by the characters
                          of its prompt (PRICES, whatever the switches but "quote") and checked
                          as POST jobs checks it. 400 "invalid_request" without string kind and
                          model. A request with a "film" object also gets "official_recipe":
                          switch "official_recipe" as given, else {"recipe_pin", "expires_at"
                          (15 minutes on), "seam_review": {"previous", "next"}}, one fingerprint
                          for each neighbour the film names and null for the other.
  POST jobs               a job submission: needs "idempotency_key" (400 "invalid_request"
                          otherwise); the same key gives the same job again, uncharged. Refusals,
                          each with a top-level "billing" {"status": "not_charged"}:
                            429 "too_many_jobs" {running, limit} while switch "too_many_jobs" is set;
                            409 "price_changed" {credits, max_credits} when "max_credits" < the price;
                            402 "insufficient_credits" {recharge_url, balance, needed} when the
                                price exceeds the balance.
                          A voice job is refused with 400 (billing not_charged) for an unknown
                          voice model or no prompt ("invalid_request"), a language the model
                          does not offer ("unsupported_language" {language}), a prompt over the
                          language's limit ("prompt_too_long" {characters, max_characters}), or
                          a clone whose inputs "reference_audio_url" names no file uploaded here
                          ("invalid_request").
                          Otherwise the new job's status (as GET jobs/ID gives it, not advanced).
  GET  jobs/ID            the job's status {"job_id", "status", "poll_after_seconds",
                          "queue_position" (while queued), "credits_reserved", "typical_seconds",
                          "billing", "result" (once done), ...}. Each poll moves the job one step
                          along its script (default: queued, running, done; the last step
                          repeats); switch "job_script" sets the script of later jobs, switch
                          "job_set" {"id": ID, members...} pins members of one job's answer.
                          A job that fails gives its credits back to the balance.
                          A done job's "result" has "url" https://127.0.0.1:PORT/results/ID,
                          "content_type" and the members of switch "result" "extra". A job made
                          under switch "generation" has its file made with ffmpeg at its first
                          done poll (into FOLDER/results) and its result says "generation_id",
                          "width", "height" (pictures), "duration" (timed media), "fps" (video),
                          "has_alpha" (a cutout), and "caption_file" https://127.0.0.1:PORT/
                          captions/ID with "caption_status" "ready" when it has a caption. What
                          is made, by kind (from the request's params):
                            image: a testsrc PNG, 1024x1024, or params "resolution" "WxH", or
                              params "aspect_ratio" on a 1024 long side; a cutout
                              (ideogram-remove-background) is RGBA, half transparent;
                            image_to_video, text_to_video, lipsync: a VP9 + Opus WebM 721x405,
                              24 fps ("video/webm"); switch "video_format" "mp4" at the job's
                              submission gives H.264 + AAC 722x406 with moov first ("video/mp4");
                            music: a sine in AAC "audio/mp4" (m4a), or MP3 with params
                              "audio_format" "mp3";
                            sound_effect: a 16-bit mono WAV "audio/wav", or MP3 as for music;
                            voice, voice_clone (always, without the switch): the prompt spoken
                              by espeak-ng in the voice of the request's language (a preset
                              voice id picks a variant) at 24 kHz mono, MP3 64k "audio/mpeg"
                              for a preset voice, 16-bit WAV "audio/wav" for a cloned one;
                            upscale: the file uploaded here that inputs "video_url" names,
                              scaled with lanczos until its short side is params "target"
                              (1080p 1080, 2K 1440, 4K 2160; each side even), H.264 in an MP4
                              without sound ("video/mp4"), or HEVC (tag hev1) under switch
                              "upscale_codec" "hevc" at the submission; the price is the
                              model's per second of params "source" "seconds" (10 s at most);
                            a request with a "film" object (always, without the switch) of kind
                              image, image_to_video or text_to_video: rendered from its first
                              image input (inputs "image_url", else the first "references" url)
                              that names a file uploaded here: a PNG of that picture (image), or
                              that picture held for the clip with a 440 Hz tone (video kinds);
                              without an image input a testsrc picture;
                              an input that names no file uploaded here fails the made file;
                          all as long as the quote reckons (5 s by default, 10 s at most). A
                          video has an SRT caption when its params have "enable_caption" true
                          or switch "caption" is set. A file ffmpeg cannot make: 500
                          "standin_media_failed" with ffmpeg's words. Billing of a done job:
                          {"status": "charged", "credits_charged": price}, or the job's billing
                          script. Unknown ID: 404 "not_found".
  POST jobs/ID/cancel     a queued or running job: {"credits_refunded": price}, status
                          "cancelled", the price back on the balance; a finished one: 409
                          "not_cancellable" {"status": its status}.
  POST uploads            {"bytes", "content_type", "filename", "purpose"} -> {"upload_url":
                          https://127.0.0.1:PORT/storage/TOKEN, "file_url":
                          https://127.0.0.1:PORT/originals/TOKEN/NAME} plus "method" and
                          "headers" when switches "upload_method" / "upload_headers" say so.
                          NAME is the registration's file name, percent-encoded, with slashes,
                          backslashes, control characters and ".." made "_" and cut to 120
                          characters ("file" when nothing is left): an original's durable link,
                          the form the official film render check demands.

Outside the base path (no key needed, none checked):

  PUT  /storage/TOKEN     stores the body (any length, chunked or not) under TOKEN and answers
                          {"sha256", "bytes"}. The method must be the one handed out (405
                          otherwise) and every handed-out header must be there (403 otherwise).
  GET  /originals/TOKEN/NAME   an uploaded file (404 unless NAME is the one handed out).
  GET  /results/ID        a done job's result: switch "result" "file" (a path), else "bytes"
                          (N generated bytes), else a made file of a "generation" job, else 4096
                          generated bytes. "Range: bytes=N-" or "bytes=N-M" gives 206 with
                          Content-Range; a range past the end gives 416.
  GET  /captions/ID       a "generation" job's SRT caption ("application/x-subrip"), ranges as
                          above: one cue over the video's length, "A stand-in caption.", padded
                          with spaces (or cut) to switch "caption_bytes" bytes when it is set;
                          404 for a job without one.
  POST /_control          switches, one JSON object; answers the switches now in force.
  GET  /_received         what the stand-in has received so far (control paths excluded), in
                          order: [{"method", "path", "query", "headers" (lower-case names, the
                          Authorization header included), "size", "sha256", "body" (the text,
                          when UTF-8 and at most 64 KiB), "json" (when the body is JSON)}].
                          Query members filter them: "method", "path" (the whole path) and
                          "idempotency_key" (the JSON body's), so that
                          ?method=POST&path=/api/orvik/v1/jobs&idempotency_key=K counts the
                          submissions of one key. Under switch "watch_file" a submission's
                          record also has "watched".

Switches of POST /_control (each key optional; null removes a switch):

  "reset": true            everything back to the start: switches, jobs, uploads, records.
  "clear_received": true   forgets the records.
  "me": {...}              the whole answer of GET me.
  "balance": N             the account balance (default 100).
  "catalogue": {...}       the whole answer of GET models.
  "quote": {"credits": C, "typical_seconds": S}   the price of every request (default 5 and
                           30, or the price table under "generation"). A C of 1e999 (or -1e999)
                           in the control's text is answered as that number.
  "official_recipe": {...} | V  the "official_recipe" of every film quote, as given (any JSON
                           value but null, to answer a recipe the client must refuse).
  "generation": true       the service as the generation tool meets it: quotes from the price
                           table, and later jobs of the six kinds make real result files.
  "video_format": "mp4"    later video jobs make H.264 MP4 in place of VP9 WebM.
  "upscale_codec": "hevc"  later upscale jobs make HEVC in place of H.264.
  "caption": true          every made video has a caption.
  "caption_bytes": N       a caption is exactly N bytes (at most 1 MiB).
  "billing_script": [B, ...]  the billing of later jobs' done answers, one entry per done poll
                           (the last repeats): an object as given, or a word: "charged"
                           {"status", "credits_charged": price}, "refunded" {"status",
                           "credits_charged": 0, "credits_refunded": price} (the price goes
                           back to the balance when first shown), "not_charged"
                           {"credits_charged": 0}, "pending_review" {"review_required": true},
                           any other word {"status": word}. ["charged", "refunded"] shows a
                           refund on the poll after the first done one.
  "voice_scenarios": [W, ...]  how later voice jobs end, one word per job in submission order
                           ("charged" once the list runs out): "charged" as any job; "not_charged"
                           fails ("voice_failed") confirming no charge, the reservation back;
                           "uncertain" fails ("provider_timeout") with billing {"status":
                           "unknown"} and keeps the reservation; "refunded" is done and refunds
                           (as billing_script ["refunded"]); "review" is done with billing
                           "pending_review".
  "voice_alignment": true  later preset-voice jobs' done results carry "words": the character
                           timing of their prompt ("characters", "character_start_times_seconds",
                           "character_end_times_seconds"), spread evenly over the spoken stretch.
  "watch_file": PATH       every POST jobs record gets "watched": that file's text as it was when
                           the submission arrived (at most 64 KiB), null when it was absent.
  "running_polls": N       later jobs answer "running" N more polls before their script's last
                           step (a slow job to cancel).
  "fail": {"code", "message", "fields", "billing"}   later jobs end "failed" in place of their
                           script's last step, with that error (default "generation_failed")
                           and billing (default {"status": "not_charged", "credits_charged": 0});
                           the reservation goes back to the balance.
  "too_many_jobs": {"running": R, "limit": L}     POST jobs answers 429 while it is set; a
                           "billing" member in it replaces the refusal's top-level billing
                           (null: the answer has none, as a plain running-jobs refusal).
  "poll_after_seconds": N  the pause every status asks for (default 0.05).
  "job_script": [{...}, ...]  the steps of later jobs: each poll answers the next step's members
                           over the job's own (its "status" word in particular).
  "job_set": {"id": ID, ...}  members pinned over that job's every later answer; a
                           "billing_script" member replaces that job's billing script instead.
  "accepted": {...}        the members of the answer to POST jobs ({"status": "queued"} say) in
                           place of the script's first step, which the first poll then gives.
  "submit_error": {"status": S, "code": C, "message": M, "fields": {...}, "billing": {...},
                   "with_job": true}   POST jobs answers this error while it is set (before
                           every other refusal); with "with_job" the job is made (and charged)
                           first and its id sent as the error's "job_id". "billing" (any JSON
                           value) goes to the body's top level when given.
  "cancel_billing": {...}  the billing of a job stopped by POST jobs/ID/cancel (default
                           {"status": "refunded", "credits_charged": 0}).
  "not_cancellable": true  every cancel is refused with 409 "not_cancellable" {"status": the
                           job's status word}, and the job goes on.
  "result": {"file": PATH, "bytes": N, "content_type": T, "extra": {...}}  the result files.
  "upload_method": "POST"  the method handed out with upload_url.
  "upload_headers": {...}  the headers handed out with upload_url.
  "rules": [RULE, ...]     answer rules, the first that matches a request applies (a later
                           "rules" replaces the list). A RULE:
      "path"               the request path: relative to the base ("me", "jobs/*") or absolute
                           ("/results/*"); shell wildcards; the query is not part of it.
      "method"             only for this method (any when absent).
      "times"              applies to this many requests, then the rule is gone.
      "status", "body" or "text"   a fixed answer: that status with that JSON body (or raw
                           text); the service does not run.
      "bad_body": "not_json" | "wrong_types"   the service's answer with its body replaced by
                           text that is not JSON, or with every top-level member given another
                           JSON type.
      "delay_ms": N        waits N ms before answering (slow answers);
      "pause_after_bytes": N  with "delay_ms": sends the headers and N body bytes first.
      "cut_after_bytes": N announces the whole answer, sends its headers and N body bytes,
                           then closes the connection.
      "drop": true         closes the connection without answering.
"""
import argparse
import copy
import datetime
import fnmatch
import hashlib
import http.server
import json
import os
import secrets
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import wave

BASE = "/api/orvik/v1"
MAX_BODY = 1 << 30          # storage bodies (streamed to disk)
MAX_MEMORY_BODY = 16 << 20  # every other body
RECORD_TEXT = 64 << 10

# Prices per model: "credits" a job, or "credits_per_second" of the asked (or default) length.
# With switch "generation" the quotes follow this table; the catalogue shows it as price hints.
PRICES = {
    "seedream5-flash": {"credits": 1.5},
    "nano2": {"credits": 2},
    "ideogram-remove-background": {"credits": 1},
    "minimax-h3": {"credits_per_second": 2},
    "veo-fast": {"credits_per_second": 3},
    "seedance-2-pro": {"credits_per_second": 4},
    "music-1": {"credits": 3},
    "sfx-1": {"credits": 1},
    "lipsync-1": {"credits_per_second": 1},
    "topaz-starlight": {"credits_per_second": 2},
    "pellam-voice-1": {"credits_per_character": 0.01},
    "pellam-voice-clone-1": {"credits_per_character": 0.02},
}
PLAIN_PRICE = 5           # every other model, and every model without switch "generation"
PLAIN_TYPICAL = 30
TYPICAL_SECONDS = {"image": 20, "image_to_video": 90, "text_to_video": 90, "music": 45, "sound_effect": 15,
                   "lipsync": 60, "upscale": 120, "voice": 10, "voice_clone": 20}
VIDEO_KINDS = ("image_to_video", "text_to_video", "lipsync")
DEFAULT_SECONDS = 5       # a made file's length when the request names none
MOST_SECONDS = 10         # made files stay small
WEBM_SIZE = (721, 405)    # odd on purpose: the editing copy must even it out
MP4_SIZE = (722, 406)     # H.264 in 4:2:0 takes even sides only
FPS = 24
MOST_SIDE = 2048          # the largest picture side made
UPSCALE_SHORT_SIDES = {"1080p": 1080, "2K": 1440, "4K": 2160}


def upload_name(filename):
    """The file name of an original's link: no folder steps, no controls, at most 120 characters."""
    name = "".join("_" if c in "/\\" or ord(c) < 32 or ord(c) == 127 else c for c in filename)
    name = name.replace("..", "_")[:120].strip()
    return name or "file"


def upload_token(url):
    """The token of a link this stand-in handed out (.../originals/TOKEN/NAME), else ""."""
    if not isinstance(url, str):
        return ""
    pieces = urllib.parse.urlsplit(url).path.split("/")
    return pieces[2] if len(pieces) == 4 and pieces[1] == "originals" else ""


def image_models():
    image_limits = {"max_images": 4, "image_mime_types": ["image/png", "image/jpeg", "image/webp"],
                    "max_image_bytes": 20 << 20}
    ratios = ["1:1", "16:9", "9:16", "4:3", "3:4"]
    return [
        {"id": "seedream5-flash", "kind": "image", "title": "Seedream 5 Flash", "price": PRICES["seedream5-flash"],
         "params": {"resolution": ["1024x1024", "2048x2048"], "aspect_ratio": ratios,
                    "seed": {"min": 0, "max": 2147483647}},
         "limits": {"references": image_limits, "max_prompt_characters": 3000},
         "defaults": {"resolution": "1024x1024", "aspect_ratio": "1:1"}, "inputs": {}},
        {"id": "nano2", "kind": "image", "title": "Nano 2", "price": PRICES["nano2"],
         "params": {"resolution": ["1024x1024", "1536x1024"], "aspect_ratio": ratios},
         "limits": {"references": image_limits, "max_prompt_characters": 5000},
         "defaults": {"resolution": "1024x1024", "aspect_ratio": "1:1"}, "inputs": {}},
        {"id": "ideogram-remove-background", "kind": "image", "title": "Ideogram Remove Background",
         "operation": "remove_background", "price": PRICES["ideogram-remove-background"], "params": {},
         "limits": {"references": {"max_images": 1, "requires_reference": True,
                                   "image_mime_types": ["image/png", "image/jpeg", "image/webp"],
                                   "max_image_pixels": 16777216}},
         "defaults": {}, "inputs": {"image_url": {"required": True}}},
    ]


def video_models():
    ratios = ["16:9", "9:16", "1:1"]
    models = []
    for kind in ("image_to_video", "text_to_video"):
        frames = {"max_images": 2 if kind == "image_to_video" else 0}
        models += [
            {"id": "minimax-h3", "kind": kind, "title": "MiniMax H3", "price": PRICES["minimax-h3"],
             "params": {"resolution": ["512p", "768p", "1080p"], "duration_values": [6, 10], "aspect_ratio": ratios},
             "limits": {"max_duration_seconds": 10, "max_prompt_characters": 2000, "references": frames},
             "defaults": {"resolution": "768p", "duration": 6, "aspect_ratio": "16:9"}, "inputs": {}},
            {"id": "veo-fast", "kind": kind, "title": "Veo Fast", "price": PRICES["veo-fast"],
             "params": {"resolution": ["720p", "1080p"], "duration_values": [4, 6, 8], "aspect_ratio": ["16:9", "9:16"],
                        "generate_audio": [True, False]},
             "limits": {"max_duration_seconds": 8, "references": frames},
             "defaults": {"resolution": "720p", "duration": 6, "aspect_ratio": "16:9", "generate_audio": True},
             "inputs": {}},
            {"id": "seedance-2-pro", "kind": kind, "title": "Seedance 2 Pro", "price": PRICES["seedance-2-pro"],
             "params": {"resolution": ["480p", "720p", "1080p"], "duration": [3, 12],
                        "aspect_ratio": ["adaptive", "16:9", "9:16", "1:1", "4:3", "3:4", "21:9"],
                        "mode": ["frames", "multimodal"], "seed": {"min": 0, "max": 4294967295},
                        "enable_caption": [True, False], "generate_audio": [True, False]},
             "limits": {"max_duration_seconds": 12, "max_caption_bytes": 4096, "max_prompt_characters": 2000,
                        "max_input_plus_output_seconds": 15},
             "defaults": {"resolution": "720p", "duration": 5, "aspect_ratio": "adaptive", "enable_caption": False,
                          "generate_audio": True},
             "inputs": {"modes": {
                 "frames": {"max_images": 2, "resolution": ["480p", "720p", "1080p"]},
                 "multimodal": {"max_images": 4, "max_videos": 1, "max_audio": 1, "max_total_files": 6,
                                "max_video_seconds": 10, "max_audio_seconds": 10, "resolution": ["480p", "720p"]}}}},
        ]
    return models


def audio_models():
    return [
        {"id": "music-1", "kind": "music", "title": "Music 1", "price": PRICES["music-1"],
         "params": {"duration": [5, 120], "instrumental": [True, False], "lyrics": {"max_characters": 2000}},
         "limits": {"max_duration_seconds": 120, "max_prompt_characters": 1000},
         "defaults": {"instrumental": True}, "inputs": {}},
        {"id": "sfx-1", "kind": "sound_effect", "title": "Sound Effects 1", "price": PRICES["sfx-1"],
         "params": {"duration": [0.5, 22], "audio_format": ["wav", "mp3"]},
         "limits": {"max_duration_seconds": 22, "max_prompt_characters": 500},
         "defaults": {"duration": 5, "audio_format": "wav"}, "inputs": {}},
        {"id": "lipsync-1", "kind": "lipsync", "title": "Lip Sync 1", "price": PRICES["lipsync-1"],
         "params": {"resolution": ["480p", "720p"]},
         "limits": {"references": {"max_images": 1, "max_videos": 1, "max_audio": 1, "requires_reference": True,
                                   "audio_requires_visual": True, "max_audio_seconds": 60, "max_video_seconds": 60}},
         "defaults": {"resolution": "720p"},
         "inputs": {"image_url": {"required": False}, "video_url": {"required": False},
                    "audio_url": {"required": True}}},
    ]


# The voices: a preset voice model (every line its own job, spoken into MP3) and a cloning model
# (lines packed into one prompt, spoken into WAV) with its languages and their character limits.
# eSpeak NG speaks both; a preset voice id picks one of its variants, a cloned voice its language.
PRESET_VOICES = {"aria": "f3", "basil": "m3", "cora": "f2"}
PRESET_LANGUAGES = ["en", "es", "fr", "de", "pt", "zh"]
PRESET_LIMIT = 2500
CLONE_LIMITS = {"en_us": 1000, "en_gb": 1000, "cmn": 300, "fr_fr": 1000, "pt_br": 1000, "es": 1000, "de": 1000}
VOICE_KINDS = ("voice", "voice_clone")
VOICE_FOR_LANGUAGE = {"en": "en-us", "en_us": "en-us", "en_gb": "en-gb", "cmn": "cmn", "zh": "cmn", "fr": "fr-fr",
                      "fr_fr": "fr-fr", "pt": "pt", "pt_br": "pt-br", "es": "es", "de": "de"}
SPEECH_RATE = 24000       # the rate of every spoken result


def voice_models():
    return [
        {"id": "pellam-voice-1", "kind": "voice", "title": "Pellam Voice", "price": PRICES["pellam-voice-1"],
         "params": {"voice": sorted(PRESET_VOICES), "language_code": PRESET_LANGUAGES},
         "limits": {"max_characters": PRESET_LIMIT}, "defaults": {"voice": "aria", "language_code": "en"},
         "inputs": {}},
        {"id": "pellam-voice-clone-1", "kind": "voice_clone", "title": "Pellam Voice Clone",
         "price": PRICES["pellam-voice-clone-1"], "params": {"language": sorted(CLONE_LIMITS)},
         "limits": {"max_characters_by_language": dict(CLONE_LIMITS), "max_reference_seconds": 30},
         "defaults": {"language": "en_us"}, "inputs": {"reference_audio_url": {"required": True}}},
    ]


DEFAULT_CATALOGUE = {
    "models": image_models() + video_models() + audio_models() + voice_models() + [
        {"id": "upscale-2x", "kind": "upscale", "title": "Upscale 2x", "price": {"credits_per_second": 1},
         "params": {}, "limits": {}, "defaults": {}, "inputs": {}, "operation": "upscale"},
        {"id": "topaz-starlight", "kind": "upscale", "title": "Topaz Starlight",
         "price": {"credits_per_second": PRICES["topaz-starlight"]["credits_per_second"],
                   "credits_by_target": {"1080p": 1, "2K": 1.5, "4K": 2}},
         "params": {"target": ["1080p", "2K", "4K"]},
         "limits": {"max_source_seconds": 60, "max_upload_bytes": 524288000},
         "defaults": {"target": "4K"}, "inputs": {"video_url": {"required": True}}},
    ],
    "billing_policy": {"refunds": "failed_jobs"},
}
DEFAULT_SCRIPT = [{"status": "queued", "queue_position": 2}, {"status": "running", "phase": "processing"},
                  {"status": "done"}]
FINISHED = ("done", "failed", "cancelled")


def error_body(code, message, fields=None, billing=None):
    error = {"code": code, "message": message}
    error.update(fields or {})
    body = {"error": error}
    if billing is not None:
        body["billing"] = billing
    return body


def wrong_types(value):
    """The same object with every top-level member of another JSON type."""
    if not isinstance(value, dict):
        return ["wrong", "types"]
    swapped = {}
    for key, member in value.items():
        if isinstance(member, bool):
            swapped[key] = "true"
        elif isinstance(member, (int, float)):
            swapped[key] = str(member)
        elif isinstance(member, str):
            swapped[key] = 7
        elif isinstance(member, dict):
            swapped[key] = [member]
        elif isinstance(member, list):
            swapped[key] = {"items": member}
        else:
            swapped[key] = False
    return swapped


def number(value):
    """A finite JSON number (not a Boolean), else None."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    return value if value == value and abs(value) < 1e9 else None


def asked_seconds(kind, params):
    """The length a request asks for: its "duration", a lip-sync's audio or video seconds, else
    the default; never past the small cap the made files keep to."""
    seconds = number(params.get("duration"))
    if kind == "upscale":
        source = params.get("source") if isinstance(params.get("source"), dict) else {}
        seconds = number(source.get("seconds"))
    if kind == "lipsync":
        seconds = number(params.get("audio_seconds")) or number(params.get("video_seconds"))
    if seconds is None or seconds <= 0:
        seconds = DEFAULT_SECONDS
    return min(max(seconds, 0.5), MOST_SECONDS)


# How a voice job ends and what it bills, one word per job (switch "voice_scenarios").
VOICE_SCENARIOS = ("charged", "not_charged", "uncertain", "refunded", "review")


def scenario_steps(scenario, script, billing_script):
    """The steps and billing script of a voice job of that scenario: "charged" as the job would
    be otherwise; "not_charged" fails, confirming no charge, and gives the reservation back;
    "uncertain" fails with a billing that confirms nothing and keeps the reservation; "refunded"
    is done and refunds the charge; "review" is done with its billing under review."""
    script = list(script)
    if scenario == "not_charged":
        script[-1] = failed_step({"code": "voice_failed", "message": "The voice could not be made.",
                                  "billing": {"status": "not_charged", "credits_charged": 0}})
    elif scenario == "uncertain":
        script[-1] = failed_step({"code": "provider_timeout", "message": "The provider did not answer.",
                                  "billing": {"status": "unknown"}})
    elif scenario == "refunded":
        billing_script = ["refunded"]
    elif scenario == "review":
        billing_script = ["pending_review"]
    return script, billing_script


def failed_step(failure):
    """The last step of a job that fails as switch "fail" says."""
    failure = failure if isinstance(failure, dict) else {}
    error = {"code": failure.get("code", "generation_failed"),
             "message": failure.get("message", "The provider could not make this.")}
    error.update(failure.get("fields") or {})
    return {"status": "failed", "error": error,
            "billing": failure.get("billing", {"status": "not_charged", "credits_charged": 0})}


def billing_of(entry, credits):
    """One entry of a billing script: an object as it is, or a status word with its amounts."""
    if not isinstance(entry, str):
        return copy.deepcopy(entry)
    if entry == "charged":
        return {"status": "charged", "credits_charged": credits}
    if entry == "refunded":
        return {"status": "refunded", "credits_charged": 0, "credits_refunded": credits}
    if entry == "not_charged":
        return {"status": "not_charged", "credits_charged": 0}
    if entry == "pending_review":
        return {"status": "pending_review", "review_required": True}
    return {"status": entry}


def received_matches(record, wanted):
    """Whether a record passes the filters of GET /_received (method, path, idempotency_key)."""
    if "method" in wanted and record["method"] != wanted["method"]:
        return False
    if "path" in wanted and record["path"] != wanted["path"]:
        return False
    if "idempotency_key" in wanted:
        body = record.get("json")
        return isinstance(body, dict) and body.get("idempotency_key") == wanted["idempotency_key"]
    return True


def watched_text(path):
    """The text of switch "watch_file"'s file as it is now (at most 64 KiB), None when absent."""
    try:
        with open(path, "rb") as f:
            return f.read(RECORD_TEXT).decode("utf-8", "replace")
    except OSError:
        return None


def real_media(spec):
    """Whether results are made for real: switch "result" names no file and no byte count."""
    return not spec.get("file") and "bytes" not in spec


def captioned(plan, switch):
    return plan["caption"] or bool(switch and plan["type"] == "video")


def picture_size(params):
    """An image's size: a "WxH" resolution, else the aspect ratio on a 1024 long side, else square."""
    resolution = params.get("resolution")
    if isinstance(resolution, str) and "x" in resolution:
        w, _, h = resolution.lower().partition("x")
        if w.isdigit() and h.isdigit() and 16 <= int(w) <= MOST_SIDE and 16 <= int(h) <= MOST_SIDE:
            return int(w), int(h)
    ratio = params.get("aspect_ratio")
    if isinstance(ratio, str) and ":" in ratio:
        a, _, b = ratio.partition(":")
        try:
            a, b = float(a), float(b)
        except ValueError:
            a = b = 0
        if 0 < a <= 100 and 0 < b <= 100 and 0.1 <= a / b <= 10:
            if a >= b:
                return 1024, max(16, int(round(1024 * b / a / 2)) * 2)
            return max(16, int(round(1024 * a / b / 2)) * 2), 1024
    return 1024, 1024


def media_plan(request, switches):
    """What a job makes when it is done, read from its request: a voice job always speaks its
    prompt; the other kinds make files under switch "generation" only. None for a kind that
    makes no file here."""
    kind = request.get("kind")
    if kind in VOICE_KINDS:
        return speech_plan(request, switches)
    if isinstance(request.get("film"), dict) and kind in FILM_KINDS:
        return film_plan(request, switches)
    if not switches.get("generation"):
        return None
    params = request.get("params") if isinstance(request.get("params"), dict) else {}
    caption = params.get("enable_caption") is True and kind in VIDEO_KINDS
    if kind == "image":
        width, height = picture_size(params)
        alpha = request.get("model") == "ideogram-remove-background" or \
            params.get("operation") == "remove_background"
        return {"type": "image", "content_type": "image/png", "ext": "png", "width": width, "height": height,
                "has_alpha": True if alpha else None, "caption": False}
    if kind in VIDEO_KINDS:
        mp4 = switches.get("video_format") == "mp4"
        width, height = MP4_SIZE if mp4 else WEBM_SIZE
        return {"type": "video", "content_type": "video/mp4" if mp4 else "video/webm", "ext": "mp4" if mp4 else "webm",
                "width": width, "height": height, "duration": asked_seconds(kind, params), "fps": FPS,
                "caption": caption}
    if kind == "music":
        mp3 = params.get("audio_format") == "mp3"
        return {"type": "audio", "content_type": "audio/mpeg" if mp3 else "audio/mp4", "ext": "mp3" if mp3 else "m4a",
                "duration": asked_seconds(kind, params), "caption": False}
    if kind == "upscale":
        inputs = request.get("inputs") if isinstance(request.get("inputs"), dict) else {}
        source = inputs.get("video_url")
        token = upload_token(source)
        return {"type": "upscale", "content_type": "video/mp4", "ext": "mp4", "source_token": token,
                "short_side": UPSCALE_SHORT_SIDES.get(params.get("target"), 1080),
                "codec": "hevc" if switches.get("upscale_codec") == "hevc" else "h264", "caption": False}
    if kind == "sound_effect":
        mp3 = params.get("audio_format") == "mp3"
        return {"type": "audio", "content_type": "audio/mpeg" if mp3 else "audio/wav", "ext": "mp3" if mp3 else "wav",
                "duration": asked_seconds(kind, params), "caption": False}
    return None


FILM_KINDS = ("image", "image_to_video", "text_to_video")


def first_image_input(request):
    """The link of a film request's first image: inputs "image_url", else the first reference's url."""
    inputs = request.get("inputs") if isinstance(request.get("inputs"), dict) else {}
    if isinstance(inputs.get("image_url"), str):
        return inputs["image_url"]
    references = inputs.get("references") if isinstance(inputs.get("references"), list) else []
    references = references or (request.get("references") if isinstance(request.get("references"), list) else [])
    for reference in references:
        if isinstance(reference, dict) and isinstance(reference.get("url"), str):
            return reference["url"]
    return None


def film_plan(request, switches):
    """An official film shot's file: a still (image) or a short clip (video kinds) of its first
    image input, or of a testsrc picture when it has none."""
    kind = request["kind"]
    params = request.get("params") if isinstance(request.get("params"), dict) else {}
    link = first_image_input(request)
    plan = {"type": "film", "kind": kind, "source_link": link, "source_token": upload_token(link) if link else None,
            "caption": False}
    if kind == "image":
        width, height = picture_size(params)
        plan.update({"content_type": "image/png", "ext": "png", "width": width, "height": height})
        return plan
    mp4 = switches.get("video_format") == "mp4"
    width, height = MP4_SIZE if mp4 else WEBM_SIZE
    plan.update({"content_type": "video/mp4" if mp4 else "video/webm", "ext": "mp4" if mp4 else "webm",
                 "width": width, "height": height, "duration": asked_seconds(kind, params), "fps": FPS})
    return plan


def picture_decoder(path):
    """ffmpeg's decoder for an uploaded picture, told by its first bytes."""
    with open(path, "rb") as f:
        head = f.read(16)
    if head.startswith(b"\x89PNG\r\n\x1a\n"):
        return "png"
    if head.startswith(b"\xff\xd8\xff"):
        return "mjpeg"
    if head[:4] == b"RIFF" and head[8:12] == b"WEBP":
        return "webp"
    raise ValueError("the uploaded reference is not a PNG, JPEG or WebP picture")


def make_film(plan, target):
    """Renders the shot: its picture fitted into the frame (kept whole, black bars), one frame for
    a still, held for the clip's length with a tone for a video."""
    width, height = plan["width"], plan["height"]
    # In RGB: padding a subsampled picture would round the odd sides of the WebM frame down.
    fit = ("scale=%d:%d:force_original_aspect_ratio=decrease,format=rgb24,pad=%d:%d:(ow-iw)/2:(oh-ih)/2,setsar=1"
           % (width, height, width, height))
    if plan["source_link"] is None:
        picture = ["-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=%d" % (width, height, FPS)]
    else:
        source = plan.get("source_path")
        if not source or not os.path.isfile(source):
            raise ValueError("the film's first image input names no file uploaded here: " + plan["source_link"][:200])
        picture = ["-f", "image2", "-c:v", picture_decoder(source)]
        if plan["kind"] != "image":
            picture += ["-loop", "1", "-framerate", str(FPS)]
        picture += ["-i", source]
    if plan["kind"] == "image":
        ffmpeg(picture + ["-vf", fit, "-frames:v", "1"], target)
        return
    tone = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]
    length = ["-t", "%.3f" % plan["duration"], "-map", "0:v:0", "-map", "1:a:0"]
    if plan["ext"] == "mp4":
        codecs = ["-c:v", "libx264", "-preset", "ultrafast", "-b:v", "300k", "-pix_fmt", "yuv420p",
                  "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"]
    else:
        codecs = ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "150k",
                  "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "32k"]
    ffmpeg(picture + tone + length + ["-vf", fit + ",fps=%d" % FPS] + codecs, target)


def voice_language(request):
    """The language code a voice request carries: "language" for a clone, "language_code" for a preset."""
    params = request.get("params") if isinstance(request.get("params"), dict) else {}
    code = params.get("language" if request.get("kind") == "voice_clone" else "language_code")
    return code if isinstance(code, str) else None


def speech_plan(request, switches):
    """A voice job's file: its prompt spoken in the language's eSpeak NG voice (a preset voice
    picks a variant), WAV for a cloned voice, MP3 for a preset one."""
    params = request.get("params") if isinstance(request.get("params"), dict) else {}
    clone = request.get("kind") == "voice_clone"
    voice = VOICE_FOR_LANGUAGE.get(voice_language(request), "en-us")
    if not clone and params.get("voice") in PRESET_VOICES:
        voice += "+" + PRESET_VOICES[params["voice"]]
    return {"type": "speech", "content_type": "audio/wav" if clone else "audio/mpeg", "ext": "wav" if clone else "mp3",
            "prompt": request.get("prompt") or "", "voice": voice, "caption": False,
            "aligned": bool(switches.get("voice_alignment")) and not clone}


def voice_refusal(request, uploads, submission=True):
    """Why the service refuses a voice job (the state lock held): an unknown model, no prompt, a
    language the model does not offer, a prompt over its limit, or (a submission, since a quote
    carries no inputs) a cloned voice whose reference is no file uploaded here. None when it
    takes it."""
    model = next((m for m in DEFAULT_CATALOGUE["models"]
                  if m["id"] == request.get("model") and m["kind"] == request.get("kind")), None)
    if model is None:
        return error_body("invalid_request", "No voice model " + str(request.get("model"))[:80] + ".")
    prompt = request.get("prompt")
    if not isinstance(prompt, str) or not prompt.strip():
        return error_body("invalid_request", "A voice job speaks a prompt.")
    code = voice_language(request)
    if model["kind"] == "voice_clone":
        limit = CLONE_LIMITS.get(code)
    else:
        limit = PRESET_LIMIT if code in PRESET_LANGUAGES else None
    if limit is None:
        return error_body("unsupported_language", "The model does not speak " + str(code)[:40] + ".",
                          {"language": code})
    if len(prompt) > limit:
        return error_body("prompt_too_long", "The prompt is longer than the model's character limit.",
                          {"characters": len(prompt), "max_characters": limit})
    if model["kind"] == "voice_clone" and submission:
        inputs = request.get("inputs") if isinstance(request.get("inputs"), dict) else {}
        url = inputs.get("reference_audio_url")
        upload = uploads.get(upload_token(url))
        if not upload or not upload["stored"]:
            return error_body("invalid_request", "A cloned voice needs reference_audio_url naming an uploaded file.")
    return None


def make_speech(plan, target):
    """Speaks the prompt with eSpeak NG (from a text file, so no prompt is read as an option)
    and encodes it with ffmpeg at 24 kHz mono."""
    tool = shutil.which("espeak-ng")
    if not tool:
        raise ValueError("the stand-in speaks with espeak-ng, which is not on PATH")
    text, spoken = target + ".txt", target + ".espeak.wav"
    with open(text, "w", encoding="utf-8") as f:
        f.write(plan["prompt"])
    try:
        for voice in (plan["voice"], "en-us"):
            done = subprocess.run([tool, "-v", voice, "-w", spoken, "-f", text], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
            if done.returncode == 0 and os.path.isfile(spoken):
                break
        else:
            raise ValueError("espeak-ng failed: " + done.stderr.decode("utf-8", "replace"))
        codec = ["-c:a", "pcm_s16le"] if plan["ext"] == "wav" else ["-c:a", "libmp3lame", "-b:a", "64k"]
        ffmpeg(["-i", spoken, "-ac", "1", "-ar", str(SPEECH_RATE)] + codec, target)
        if plan.get("aligned"):
            plan["alignment"] = character_alignment(plan["prompt"], spoken)
    finally:
        for leftover in (text, spoken):
            if os.path.exists(leftover):
                os.remove(leftover)


def character_alignment(prompt, spoken):
    """The prompt's characters spread evenly over the spoken stretch of eSpeak NG's file (its
    first and last 0.1 s are quiet), as a voice service reports its timing: "characters",
    "character_start_times_seconds", "character_end_times_seconds"."""
    with wave.open(spoken, "rb") as f:
        seconds = f.getnframes() / float(f.getframerate() or 1)
    begin, end = min(0.1, seconds / 4), max(seconds - 0.1, seconds * 3 / 4)
    step = (end - begin) / max(len(prompt), 1)
    starts = [round(begin + i * step, 4) for i in range(len(prompt))]
    return {"characters": list(prompt), "character_start_times_seconds": starts,
            "character_end_times_seconds": [round(t + step, 4) for t in starts]}


def ffmpeg(arguments, target):
    """Runs ffmpeg into a part file beside `target` and moves it into place."""
    tool = shutil.which("ffmpeg")
    if not tool:
        raise ValueError("the stand-in makes its results with ffmpeg, which is not on PATH")
    part = target + ".part" + os.path.splitext(target)[1]
    done = subprocess.run([tool, "-nostdin", "-hide_banner", "-v", "error", "-y"] + arguments + [part],
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise ValueError("ffmpeg failed: " + done.stderr.decode("utf-8", "replace"))
    os.replace(part, target)


def make_upscale(plan, target):
    """Scales the uploaded source until its short side is the target's, every side even."""
    source = plan.get("source_path")
    if not source or not os.path.isfile(source):
        raise ValueError("no uploaded video at the request's video_url")
    short = plan["short_side"]
    scale = "scale=w='if(gte(iw,ih),-2,%d)':h='if(gte(iw,ih),%d,-2)':flags=lanczos" % (short, short)
    if plan["codec"] == "hevc":
        codec = ["-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error"]
    else:
        codec = ["-c:v", "libx264", "-preset", "ultrafast", "-crf", "23"]
    ffmpeg(["-i", source, "-map", "0:v:0", "-an", "-sn", "-vf", scale, "-pix_fmt", "yuv420p"] + codec +
           ["-movflags", "+faststart", "-f", "mp4"], target)


def make_result(job_id, plan, folder):
    """Makes a done job's file into `folder`: {"path", "content_type"}."""
    seconds = "%.3f" % plan.get("duration", 1)
    stem = os.path.join(folder, job_id)
    if plan["type"] == "speech":
        target = stem + "." + plan["ext"]
        make_speech(plan, target)
        return {"path": target, "content_type": plan["content_type"]}
    if plan["type"] == "film":
        target = stem + "." + plan["ext"]
        make_film(plan, target)
        return {"path": target, "content_type": plan["content_type"]}
    if plan["type"] == "upscale":
        target = stem + ".mp4"
        make_upscale(plan, target)
        return {"path": target, "content_type": "video/mp4"}
    if plan["type"] == "image":
        target = stem + ".png"
        picture = "testsrc=size=%dx%d:rate=1" % (plan["width"], plan["height"])
        shape = ["-vf", "format=rgba,colorchannelmixer=aa=0.5"] if plan.get("has_alpha") else []
        ffmpeg(["-f", "lavfi", "-i", picture] + shape + ["-frames:v", "1"], target)
        return {"path": target, "content_type": "image/png"}
    if plan["type"] == "video":
        target = stem + "." + plan["ext"]
        inputs = ["-f", "lavfi", "-i", "testsrc=size=%dx%d:rate=%d" % (plan["width"], plan["height"], FPS),
                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", seconds]
        if plan["ext"] == "mp4":
            codecs = ["-c:v", "libx264", "-preset", "ultrafast", "-b:v", "300k", "-pix_fmt", "yuv420p",
                      "-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"]
        else:
            codecs = ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "150k",
                      "-pix_fmt", "yuv420p", "-c:a", "libopus", "-b:a", "32k"]
        ffmpeg(inputs + codecs, target)
        return {"path": target, "content_type": plan["content_type"]}
    target = stem + "." + plan["ext"]
    tone = ["-f", "lavfi", "-i", "sine=frequency=%d:sample_rate=44100" % (330 if plan["ext"] == "m4a" else 880),
            "-t", seconds, "-ac", "2" if plan["ext"] == "m4a" else "1"]
    codecs = {"m4a": ["-c:a", "aac", "-b:a", "96k"], "mp3": ["-c:a", "libmp3lame", "-b:a", "64k"],
              "wav": ["-c:a", "pcm_s16le"]}[plan["ext"]]
    ffmpeg(tone + codecs, target)
    return {"path": target, "content_type": plan["content_type"]}


def make_caption(job_id, plan, folder, size):
    """An SRT over the video's length; `size` pads (or cuts) it to exactly that many bytes."""
    end = plan.get("duration", DEFAULT_SECONDS)
    stamp = "%02d:%02d:%02d,%03d" % (int(end) // 3600, int(end) // 60 % 60, int(end) % 60, int(end * 1000) % 1000)
    text = "1\n00:00:00,000 --> %s\nA stand-in caption." % stamp
    data = (text + "\n\n").encode()
    wanted = number(size)
    if wanted is not None and wanted >= 0:
        wanted = int(min(wanted, 1 << 20))
        # Spaces at the end of the cue's text pad it; a size below the plain text cuts it.
        data = text.encode() + b" " * (wanted - len(data)) + b"\n\n" if wanted >= len(data) else data[:wanted]
    target = os.path.join(folder, job_id + ".srt")
    with open(target + ".part", "wb") as f:
        f.write(data)
    os.replace(target + ".part", target)
    return target


class State:
    """Everything the stand-in knows, behind one lock."""

    def __init__(self, root):
        self.lock = threading.Lock()
        self.root = root
        os.makedirs(os.path.join(root, "storage"), exist_ok=True)
        self.reset()

    def reset(self):
        self.switches = {}
        self.balance = 100.0
        self.jobs = {}           # id -> job dict
        self.by_key = {}         # idempotency key -> id
        self.uploads = {}        # token -> {"method", "headers", "path", "stored"}
        self.received = []
        self.next_job = 1
        self.voice_jobs = 0      # voice jobs made, for switch "voice_scenarios"

    def switch(self, name, default=None):
        value = self.switches.get(name)
        return default if value is None else value


def official_recipe(film):
    """A recipe quote for a film: an opaque pin, an expiry 15 minutes on, and a fingerprint of
    each seam the film has (its own shot beside the neighbour on that side)."""
    def digest(value):
        return hashlib.sha256(json.dumps(value, sort_keys=True).encode("utf-8")).hexdigest()
    shot = film.get("shot") if isinstance(film.get("shot"), dict) else {}
    review = {}
    for side in ("previous", "next"):
        neighbour = film.get(side)
        review[side] = "seam-" + side + "-" + digest({"shot": shot, "neighbour": neighbour})[:24] \
            if isinstance(neighbour, dict) else None
    expires = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(minutes=15)
    return {"recipe_pin": "pin-" + digest(film)[:32],
            "expires_at": expires.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (expires.microsecond // 1000),
            "seam_review": review}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in separate writes: without this each answer waits for the
    # client's delayed acknowledgement.
    disable_nagle_algorithm = True
    state = None
    api_key = ""
    port = 0

    def log_message(self, *args):  # keep the test output clean
        pass

    # ----- plumbing -----

    def origin(self):
        return "https://127.0.0.1:%d" % self.port

    def read_body(self, sink=None):
        """The request body (bytes), or its digest and size when `sink` (a file) takes it."""
        digest = hashlib.sha256()
        size = 0
        kept = bytearray()
        limit = MAX_BODY if sink else MAX_MEMORY_BODY

        def take(chunk):
            nonlocal size
            size += len(chunk)
            if size > limit:
                raise ValueError("body too large")
            digest.update(chunk)
            if sink:
                sink.write(chunk)
            else:
                kept.extend(chunk)

        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            while True:
                line = self.rfile.readline(1024).strip()
                length = int(line.split(b";")[0], 16)
                if length == 0:
                    while self.rfile.readline(1024).strip():
                        pass
                    break
                remaining = length
                while remaining:
                    chunk = self.rfile.read(min(remaining, 1 << 16))
                    if not chunk:
                        raise ValueError("cut body")
                    take(chunk)
                    remaining -= len(chunk)
                self.rfile.readline(16)
        else:
            remaining = int(self.headers.get("Content-Length") or 0)
            if remaining < 0 or remaining > limit:
                raise ValueError("body too large")
            while remaining:
                chunk = self.rfile.read(min(remaining, 1 << 16))
                if not chunk:
                    raise ValueError("cut body")
                take(chunk)
                remaining -= len(chunk)
        return bytes(kept), digest.hexdigest(), size

    def record(self, path, query, body, sha, size):
        entry = {"method": self.command, "path": path, "query": query,
                 "headers": {k.lower(): v for k, v in self.headers.items()}, "size": size, "sha256": sha}
        if body is not None and size <= RECORD_TEXT:
            try:
                entry["body"] = body.decode("utf-8")
                entry["json"] = json.loads(entry["body"])
            except (UnicodeDecodeError, ValueError):
                pass
        with self.state.lock:
            watched = self.state.switch("watch_file")
            if watched and self.command == "POST" and path == BASE + "/jobs":
                entry["watched"] = watched_text(watched)
            self.state.received.append(entry)

    def matching_rule(self, path):
        with self.state.lock:
            rules = self.state.switches.get("rules") or []
            for rule in rules:
                pattern = rule.get("path", "*")
                if not pattern.startswith("/"):
                    pattern = BASE + "/" + pattern
                if rule.get("method") not in (None, self.command):
                    continue
                if not fnmatch.fnmatchcase(path, pattern):
                    continue
                if "times" in rule:
                    rule["times"] -= 1
                    if rule["times"] <= 0:
                        rules.remove(rule)
                return copy.deepcopy(rule)
        return None

    def send_answer(self, status, body, headers=(), rule=None):
        """Sends status, headers and body (bytes), shaped by the rule's delay and cut switches."""
        rule = rule or {}
        delay = rule.get("delay_ms", 0) / 1000.0
        pause_at = rule.get("pause_after_bytes")
        cut_at = rule.get("cut_after_bytes")
        if delay and pause_at is None:
            time.sleep(delay)
        self.send_response(status)
        names = set()
        for key, value in headers:
            names.add(key.lower())
            self.send_header(key, value)
        if "content-type" not in names:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        if cut_at is not None:
            self.send_header("Connection", "close")
        self.end_headers()
        if pause_at is not None:
            self.wfile.write(body[:pause_at])
            self.wfile.flush()
            time.sleep(delay)
            body = body[pause_at:]
        if cut_at is not None:
            self.wfile.write(body[:cut_at])
            self.wfile.flush()
            self.cut()
            return
        self.wfile.write(body)

    def cut(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def send_json(self, status, value, headers=(), rule=None):
        self.send_answer(status, json.dumps(value).encode(), headers, rule)

    # ----- dispatch -----

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def do_PUT(self):
        self.handle_any()

    def do_DELETE(self):
        self.handle_any()

    def handle_any(self):
        try:
            self.dispatch()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def dispatch(self):
        url = urllib.parse.urlsplit(self.path)
        path, query = url.path, url.query
        if path in ("/_control", "/_received"):
            self.control(path)
            return
        storage = path.startswith("/storage/")
        sink = None
        if storage:
            token = path[len("/storage/"):]
            with self.state.lock:
                upload = self.state.uploads.get(token)
            if upload is not None:
                sink = open(upload["path"] + ".incoming", "wb")
        try:
            body, sha, size = self.read_body(sink)
        except ValueError:
            if sink:
                sink.close()
            self.record(path, query, None, "", 0)
            self.send_json(413, error_body("invalid_request", "The body is too large or cut."))
            self.close_connection = True
            return
        if sink:
            sink.close()
        self.record(path, query, None if storage else body, sha, size)
        rule = self.matching_rule(path)
        if rule and rule.get("drop"):
            self.cut()
            return
        if rule and "status" in rule:
            if "text" in rule:
                payload = rule["text"].encode()
            else:
                payload = json.dumps(rule.get("body", {})).encode()
            self.send_answer(rule["status"], payload, (), rule)
            return
        status, payload, headers = self.route(path, body, sha, size)
        if rule and rule.get("bad_body") == "not_json":
            payload = b"<html>this is not JSON</html>"
        elif rule and rule.get("bad_body") == "wrong_types":
            try:
                payload = json.dumps(wrong_types(json.loads(payload))).encode()
            except ValueError:
                pass
        self.send_answer(status, payload, headers, rule)

    def route(self, path, body, sha, size):
        """(status, body bytes, headers) of the service's own answer."""
        if path.startswith(BASE + "/"):
            relative = path[len(BASE) + 1:]
            if self.headers.get("Authorization") != "Bearer " + self.api_key:
                return self.as_json(401, error_body("invalid_key", "The API key is not valid."))
            for method, pattern, handler in ROUTES:
                if method != self.command:
                    continue
                parts = relative.split("/")
                wanted = pattern.split("/")
                if len(parts) != len(wanted):
                    continue
                args = []
                for got, want in zip(parts, wanted):
                    if want == "ID":
                        if not got:
                            break
                        args.append(urllib.parse.unquote(got))
                    elif got != want:
                        break
                else:
                    request = None
                    if body:
                        try:
                            request = json.loads(body)
                        except ValueError:
                            return self.as_json(400, error_body("invalid_request", "The body is not JSON."))
                    return handler(self, request, *args)
            return self.as_json(404, error_body("not_found", "No such path: " + relative))
        if path.startswith("/storage/"):
            return self.storage_put(path[len("/storage/"):], sha, size)
        if path.startswith("/originals/") and self.command == "GET":
            return self.uploaded_file(path)
        if path.startswith("/captions/") and self.command == "GET":
            return self.caption_file(urllib.parse.unquote(path[len("/captions/"):]))
        if path.startswith("/results/") and self.command == "GET":
            return self.result_file(urllib.parse.unquote(path[len("/results/"):]))
        return self.as_json(404, error_body("not_found", "No such path."))

    @staticmethod
    def as_json(status, value, headers=()):
        return status, json.dumps(value).encode(), headers

    # ----- control -----

    def control(self, path):
        state = self.state
        if path == "/_received" and self.command == "GET":
            wanted = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
            with state.lock:
                records = [r for r in state.received if received_matches(r, wanted)]
                self.send_json(200, records)
            return
        if path != "/_control" or self.command != "POST":
            self.send_json(405, error_body("invalid_request", "POST /_control, GET /_received"))
            return
        try:
            body, _, _ = self.read_body()
            switches = json.loads(body or b"{}")
            if not isinstance(switches, dict):
                raise ValueError("not an object")
        except ValueError as e:
            self.send_json(400, error_body("invalid_request", str(e)))
            return
        with state.lock:
            if switches.pop("reset", False):
                state.reset()
            if switches.pop("clear_received", False):
                state.received = []
            if "balance" in switches:
                state.balance = float(switches.pop("balance"))
            pinned = switches.pop("job_set", None)
            if pinned is not None:
                job = state.jobs.get(pinned.get("id"))
                if job is None:
                    self.send_json(404, error_body("not_found", "No such job."))
                    return
                if "billing_script" in pinned:
                    job["billing_script"] = copy.deepcopy(pinned.pop("billing_script"))
                job["pinned"].update({k: v for k, v in pinned.items() if k != "id"})
            for key, value in switches.items():
                if value is None:
                    state.switches.pop(key, None)
                else:
                    state.switches[key] = value
            self.send_json(200, {"switches": state.switches, "balance": state.balance})

    # ----- the service -----

    def me(self, _request):
        state = self.state
        with state.lock:
            answer = state.switch("me")
            if answer is None:
                now = datetime.datetime.now(datetime.timezone.utc)
                answer = {"account": {"id": "acct_standin", "email": "standin@example.com"},
                          "credits": {"balance": state.balance},
                          "orvik": {"min_version": "0.1.0", "max_running_jobs": 3,
                                    "recharge_url": self.origin() + "/recharge"},
                          "server_time": now.isoformat(timespec="milliseconds").replace("+00:00", "Z")}
        return self.as_json(200, answer)

    def models(self, _request):
        with self.state.lock:
            return self.as_json(200, self.state.switch("catalogue", DEFAULT_CATALOGUE))

    def price(self, request):
        """(credits, typical seconds) of a request: switch "quote", else with switch "generation"
        the price table and the kind's typical seconds, else the plain 5 and 30."""
        quote = self.state.switch("quote")
        if quote is not None:
            return quote.get("credits", PLAIN_PRICE), quote.get("typical_seconds", PLAIN_TYPICAL)
        if request.get("kind") in VOICE_KINDS and request.get("model") in PRICES:
            prompt = request.get("prompt") if isinstance(request.get("prompt"), str) else ""
            per = PRICES[request["model"]]["credits_per_character"]
            return round(max(len(prompt), 1) * per, 4), TYPICAL_SECONDS[request["kind"]]
        if not self.state.switch("generation"):
            return PLAIN_PRICE, PLAIN_TYPICAL
        kind, params = request.get("kind"), request.get("params")
        params = params if isinstance(params, dict) else {}
        entry = PRICES.get(request.get("model"), {"credits": PLAIN_PRICE})
        if "credits_per_second" in entry:
            credits = entry["credits_per_second"] * asked_seconds(kind, params)
        else:
            credits = entry["credits"]
        return round(credits, 2), TYPICAL_SECONDS.get(kind, PLAIN_TYPICAL)

    @staticmethod
    def checked_request(request):
        if not isinstance(request, dict) or not isinstance(request.get("kind"), str) \
                or not isinstance(request.get("model"), str):
            return error_body("invalid_request", "A job request names its kind and model.")
        return None

    def quote(self, request):
        refusal = self.checked_request(request)
        if refusal:
            return self.as_json(400, refusal)
        with self.state.lock:
            if request["kind"] in VOICE_KINDS:
                refusal = voice_refusal(request, self.state.uploads, submission=False)
                if refusal is not None:
                    return self.as_json(400, refusal)
            credits, typical = self.price(request)
        answer = {"credits": credits}
        if typical is not None:
            answer["typical_seconds"] = typical
        if isinstance(request.get("film"), dict):
            with self.state.lock:
                answer["official_recipe"] = self.state.switch("official_recipe", None)
            if answer["official_recipe"] is None:
                answer["official_recipe"] = official_recipe(request["film"])
        if isinstance(credits, float) and credits in (float("inf"), float("-inf")):
            # JSON has no infinity: a price past a double's range reaches a client as such a number.
            rest = json.dumps({k: v for k, v in answer.items() if k != "credits"})
            number = "1e999" if credits > 0 else "-1e999"
            return 200, ('{"credits": ' + number + ("" if rest == "{}" else ", " + rest[1:])).encode(), ()
        return self.as_json(200, answer)

    def submit(self, request):
        refusal = self.checked_request(request)
        if refusal is None and not isinstance(request.get("idempotency_key"), str):
            refusal = error_body("invalid_request", "A submission carries its idempotency_key.")
        if refusal:
            return self.as_json(400, refusal)
        not_charged = {"status": "not_charged"}
        state = self.state
        with state.lock:
            key = request["idempotency_key"]
            if key in state.by_key:
                return self.as_json(200, self.status_of(state.jobs[state.by_key[key]]))
            refusal = state.switch("submit_error")
            if refusal is not None:
                return self.refused_submission(request, refusal)
            busy = state.switch("too_many_jobs")
            if busy is not None:
                return self.as_json(429, error_body("too_many_jobs", "The account runs its maximum of jobs.",
                                                    {"running": busy.get("running", 3),
                                                     "limit": busy.get("limit", 3)},
                                                    busy["billing"] if "billing" in busy else not_charged))
            if request["kind"] in VOICE_KINDS:
                refusal = voice_refusal(request, state.uploads)
                if refusal is not None:
                    refusal["billing"] = not_charged
                    return self.as_json(400, refusal)
            credits, typical = self.price(request)
            most = request.get("max_credits")
            if isinstance(most, (int, float)) and not isinstance(most, bool) and most < credits:
                return self.as_json(409, error_body("price_changed", "The price is above max_credits.",
                                                    {"credits": credits, "max_credits": most}, not_charged))
            if credits > state.balance:
                return self.as_json(402, error_body("insufficient_credits", "Not enough credits.",
                                                    {"recharge_url": self.origin() + "/recharge",
                                                     "balance": state.balance, "needed": credits}, not_charged))
            job = self.new_job(request)
            accepted = state.switch("accepted")
            return self.as_json(200, self.status_of(job, accepted))

    def new_job(self, request):
        """Makes and charges a job for a submission (the state lock held)."""
        state = self.state
        credits, typical = self.price(request)
        state.balance -= credits
        job_id = "job-%d" % state.next_job
        state.next_job += 1
        script = copy.deepcopy(state.switch("job_script", DEFAULT_SCRIPT)) or [{"status": "done"}]
        slow = state.switch("running_polls")
        if slow is not None:
            # A slow job: running for that many polls before its last step.
            script[-1:-1] = [{"status": "running", "phase": "processing"}] * max(0, min(int(slow), 10000))
        failure = state.switch("fail")
        if failure is not None:
            script[-1] = failed_step(failure)
        billing_script = copy.deepcopy(state.switch("billing_script"))
        scenario = None
        if request["kind"] in VOICE_KINDS:
            scenario = self.voice_scenario()
            script, billing_script = scenario_steps(scenario, script, billing_script)
        job = {"id": job_id, "kind": request["kind"], "model": request["model"], "credits": credits,
               "typical": typical, "script": script, "step": 0, "pinned": {}, "cancelled": False,
               "billing_script": billing_script, "done_polls": 0, "scenario": scenario,
               "media": media_plan(request, state.switches), "made": None, "making": threading.Lock()}
        if job["media"] is not None and job["media"]["type"] in ("upscale", "film") and job["media"]["source_token"]:
            # The source is the file stored here under the link's token, once it was uploaded.
            upload = state.uploads.get(job["media"]["source_token"])
            job["media"]["source_path"] = upload["path"] if upload and upload["stored"] else None
        state.jobs[job_id] = job
        state.by_key[request["idempotency_key"]] = job_id
        return job

    def voice_scenario(self):
        """The billing scenario of the next voice job (the state lock held): the next word of
        switch "voice_scenarios" in submission order, "charged" once they run out."""
        state = self.state
        words = state.switch("voice_scenarios") or []
        word = words[state.voice_jobs] if state.voice_jobs < len(words) else "charged"
        state.voice_jobs += 1
        return word if word in VOICE_SCENARIOS else "charged"

    def refused_submission(self, request, refusal):
        """The error answer of switch "submit_error" (the state lock held)."""
        fields = dict(refusal.get("fields") or {})
        if refusal.get("with_job"):
            fields["job_id"] = self.new_job(request)["id"]
        code = refusal.get("code", "invalid_request")
        body = error_body(code, refusal.get("message", code), fields)
        if "billing" in refusal:
            body["billing"] = refusal["billing"]
        return self.as_json(int(refusal.get("status", 400)), body)

    def status_of(self, job, accepted=None):
        """The job's answer at its current step (the state lock held); `accepted` replaces the step."""
        script = job["script"] or [{"status": "done"}]
        step = dict(script[min(job["step"], len(script) - 1)]) if accepted is None else dict(accepted)
        if job["cancelled"]:
            step = {"status": "cancelled"}
            billing = self.state.switch("cancel_billing")
            if billing is not None:
                step["billing"] = billing
        answer = {"job_id": job["id"], "poll_after_seconds": self.state.switch("poll_after_seconds", 0.05),
                  "credits_reserved": job["credits"]}
        if job["typical"] is not None:
            answer["typical_seconds"] = job["typical"]
        answer.update(step)
        answer.update(job["pinned"])
        status = answer.get("status")
        if status == "done":
            scripted = job["billing_script"]
            if scripted and "billing" not in job["pinned"]:
                answer["billing"] = billing_of(scripted[min(job["done_polls"], len(scripted) - 1)], job["credits"])
            answer.setdefault("billing", {"status": "charged", "credits_charged": job["credits"]})
            charged = answer["billing"].get("credits_charged") if isinstance(answer["billing"], dict) else None
            answer.setdefault("credits_charged", charged if isinstance(charged, (int, float)) else job["credits"])
            if "result" not in answer:
                answer["result"] = self.result_of(job)
        elif status == "cancelled":
            answer.setdefault("billing", {"status": "refunded", "credits_charged": 0})
        elif status == "failed":
            answer.setdefault("billing", {"status": "refunded", "credits_charged": 0})
            answer.setdefault("error", {"code": "generation_failed", "message": "The job failed."})
        else:
            answer.setdefault("billing", {"status": "reserved"})
        return answer

    def result_of(self, job):
        """A done job's "result" (the state lock held): the made file's facts when it is made for
        real, else the switch "result" content type."""
        spec = self.state.switch("result", {})
        result = {"url": self.origin() + "/results/" + urllib.parse.quote(job["id"])}
        plan = job["media"] if real_media(spec) else None
        if plan is None:
            result["content_type"] = spec.get("content_type", "video/mp4")
        else:
            result["content_type"] = spec.get("content_type", plan["content_type"])
            result["generation_id"] = "gen-" + job["id"]
            for key in ("width", "height", "duration", "fps", "has_alpha"):
                if plan.get(key) is not None:
                    result[key] = plan[key]
            if captioned(plan, self.state.switch("caption")):
                result["caption_file"] = self.origin() + "/captions/" + urllib.parse.quote(job["id"])
                result["caption_status"] = "ready"
        result.update(spec.get("extra", {}))
        return result

    def job_status(self, _request, job_id):
        state = self.state
        with state.lock:
            job = state.jobs.get(job_id)
            if job is None:
                return self.as_json(404, error_body("not_found", "No such job."))
            answer = self.status_of(job)
            job["step"] += 1
            status = answer.get("status")
            # A job that fails (or is cancelled by its script) gives its reservation back once.
            if status in ("failed", "cancelled") and not job.get("returned"):
                job["returned"] = True
                # An uncertain failure keeps what it took: the service itself does not know.
                if not job["cancelled"] and job.get("scenario") != "uncertain":
                    state.balance += job["credits"]
            if status == "done":
                job["done_polls"] += 1
                billing = answer.get("billing")
                # A late refund gives the charge back once, when it is first shown.
                if isinstance(billing, dict) and billing.get("status") == "refunded" and not job.get("refunded"):
                    job["refunded"] = True
                    state.balance += job["credits"]
            make = status == "done" and job["media"] is not None and real_media(state.switch("result", {}))
        if make:
            trouble = self.make_media(job)
            if trouble:
                return self.as_json(500, error_body("standin_media_failed", trouble))
            # The character timing of a voice job spoken under switch "voice_alignment".
            alignment = job["media"].get("alignment")
            if alignment is not None and isinstance(answer.get("result"), dict):
                answer["result"]["words"] = alignment
        return self.as_json(200, answer)

    def make_media(self, job):
        """Makes the job's result (and caption) once, outside the state lock; the text of what
        went wrong, or None."""
        with job["making"]:
            with self.state.lock:
                caption = self.state.switch("caption")
                caption_bytes = self.state.switch("caption_bytes")
            folder = os.path.join(self.state.root, "results")
            try:
                os.makedirs(folder, exist_ok=True)
                if job["made"] is None:
                    job["made"] = make_result(job["id"], job["media"], folder)
                # The caption switch may come after the file: the caption is made when first wanted.
                if job.get("caption") is None and captioned(job["media"], caption):
                    job["caption"] = make_caption(job["id"], job["media"], folder, caption_bytes)
            except (OSError, subprocess.SubprocessError, ValueError) as e:
                return str(e)[-2000:]
        return None

    def cancel(self, _request, job_id):
        state = self.state
        with state.lock:
            job = state.jobs.get(job_id)
            if job is None:
                return self.as_json(404, error_body("not_found", "No such job."))
            script = job["script"] or [{"status": "done"}]
            current = job["pinned"].get("status") or script[min(max(job["step"] - 1, 0), len(script) - 1)].get("status")
            if job["cancelled"] or current in FINISHED or state.switch("not_cancellable"):
                return self.as_json(409, error_body("not_cancellable", "The job can no longer be stopped.",
                                                    {"status": "cancelled" if job["cancelled"] else current}))
            job["cancelled"] = True
            state.balance += job["credits"]
            return self.as_json(200, {"job_id": job_id, "status": "cancelled",
                                      "credits_refunded": job["credits"]})

    def register_upload(self, request):
        if not isinstance(request, dict) or not isinstance(request.get("bytes"), (int, float)) \
                or not all(isinstance(request.get(k), str) for k in ("content_type", "filename", "purpose")):
            return self.as_json(400, error_body("invalid_request",
                                                "An upload names its bytes, content_type, filename and purpose."))
        token = secrets.token_hex(8)
        state = self.state
        with state.lock:
            method = state.switch("upload_method")
            headers = state.switch("upload_headers")
            state.uploads[token] = {"method": method or "PUT", "headers": headers or {},
                                    "path": os.path.join(state.root, "storage", token), "stored": False,
                                    "content_type": request["content_type"], "purpose": request["purpose"],
                                    "name": upload_name(request["filename"])}
            link = "/originals/%s/%s" % (token, urllib.parse.quote(state.uploads[token]["name"], safe=""))
        answer = {"upload_url": self.origin() + "/storage/" + token, "file_url": self.origin() + link}
        if method is not None:
            answer["method"] = method
        if headers is not None:
            answer["headers"] = headers
        return self.as_json(200, answer)

    def storage_put(self, token, sha, size):
        with self.state.lock:
            upload = self.state.uploads.get(token)
        if upload is None:
            return self.as_json(404, error_body("not_found", "No such upload."))
        incoming = upload["path"] + ".incoming"
        if self.command != upload["method"]:
            os.remove(incoming)
            return self.as_json(405, error_body("invalid_request", "Send the file with " + upload["method"] + "."))
        for name, value in upload["headers"].items():
            if isinstance(value, str) and self.headers.get(name) != value:
                os.remove(incoming)
                return self.as_json(403, error_body("invalid_request", "Missing header " + name + "."))
        os.replace(incoming, upload["path"])
        with self.state.lock:
            upload["stored"] = True
        return self.as_json(200, {"sha256": sha, "bytes": size})

    def uploaded_file(self, path):
        pieces = path.split("/")
        with self.state.lock:
            upload = self.state.uploads.get(pieces[2]) if len(pieces) == 4 else None
        if upload is None or not upload["stored"] or urllib.parse.unquote(pieces[3]) != upload["name"]:
            return self.as_json(404, error_body("not_found", "No such file."))
        with open(upload["path"], "rb") as f:
            return self.ranged(f.read(), upload["content_type"])

    def result_file(self, job_id):
        with self.state.lock:
            job = self.state.jobs.get(job_id)
            spec = dict(self.state.switch("result", {}))
        if job is None:
            return self.as_json(404, error_body("not_found", "No such result."))
        if job["media"] is not None and real_media(spec):
            trouble = self.make_media(job)
            if trouble:
                return self.as_json(500, error_body("standin_media_failed", trouble))
            with open(job["made"]["path"], "rb") as f:
                data = f.read()
            return self.ranged(data, spec.get("content_type", job["made"]["content_type"]))
        if spec.get("file"):
            with open(spec["file"], "rb") as f:
                data = f.read()
        else:
            count = int(spec.get("bytes", 4096))
            seed = hashlib.sha256(job_id.encode()).digest()
            data = (seed * (count // len(seed) + 1))[:count]
        return self.ranged(data, spec.get("content_type", "video/mp4"))

    def caption_file(self, job_id):
        with self.state.lock:
            job = self.state.jobs.get(job_id)
            spec = dict(self.state.switch("result", {}))
        if job is None or job["media"] is None or not real_media(spec):
            return self.as_json(404, error_body("not_found", "No such caption."))
        trouble = self.make_media(job)
        if trouble:
            return self.as_json(500, error_body("standin_media_failed", trouble))
        if not job.get("caption"):
            return self.as_json(404, error_body("not_found", "This job has no caption."))
        with open(job["caption"], "rb") as f:
            return self.ranged(f.read(), "application/x-subrip")

    def ranged(self, data, content_type):
        total = len(data)
        headers = [("Content-Type", content_type), ("Accept-Ranges", "bytes")]
        wanted = self.headers.get("Range")
        if not wanted or not wanted.startswith("bytes=") or "," in wanted:
            return 200, data, headers
        first, _, last = wanted[len("bytes="):].partition("-")
        try:
            if first == "":
                start, end = max(total - int(last), 0), total - 1
            else:
                start = int(first)
                end = min(int(last), total - 1) if last else total - 1
        except ValueError:
            return 200, data, headers
        if start >= total or start > end:
            return 416, b"", headers + [("Content-Range", "bytes */%d" % total)]
        return 206, data[start:end + 1], headers + [("Content-Range", "bytes %d-%d/%d" % (start, end, total))]


# The service's routes below the base path: method, path (ID stands for one path piece), handler.
ROUTES = [
    ("GET", "me", Handler.me),
    ("GET", "models", Handler.models),
    ("POST", "quote", Handler.quote),
    ("POST", "jobs", Handler.submit),
    ("GET", "jobs/ID", Handler.job_status),
    ("POST", "jobs/ID/cancel", Handler.cancel),
    ("POST", "uploads", Handler.register_upload),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    api_key = sys.stdin.readline().rstrip("\n")
    if not api_key:
        parser.error("the API key comes on the first line of standard input")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    Handler.state = State(args.root)
    Handler.api_key = api_key
    Handler.port = server.server_address[1]
    sys.stdout.write("%d\n" % Handler.port)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
