#!/usr/bin/env python3
"""Generates src/emoji/EmojiTables.cpp, the shortcode tables.

Code points come from the Unicode emoji data (Debian's unicode-data package,
emoji-test.txt, whose names are CLDR's short names): a key that is the
snake_case form of a CLDR name takes that emoji's fully-qualified sequence.
Keys of the animated set that are not CLDR names, and emoji newer than the
data file, are written out below. The classic table uses the common short
names with their legacy codes (four-digit minimum, no variation selector).

Run:  python3 tools/emoji/gen_emoji_tables.py [path/to/emoji-test.txt]
The output is committed, so the build needs no data package.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
EMOJI_TEST = "/usr/share/unicode/emoji/emoji-test.txt"
OUT = os.path.join(ROOT, "src", "emoji", "EmojiTables.cpp")

# Animated-set names that are not CLDR names (or mean another emoji than the
# CLDR name of the same spelling), and emoji newer than the data file.
ANIMATED = {
    "smile": "1f600", "smile_with_big_eyes": "1f603", "grin": "1f604", "grinning": "1f601",
    "laughing": "1f606", "grin_sweat": "1f605", "joy": "1f602", "rofl": "1f923",
    "loudly_crying": "1f62d", "wink": "1f609", "kissing": "1f617",
    "kissing_smiling_eyes": "1f619", "kissing_closed_eyes": "1f61a", "kissing_heart": "1f618",
    "three_hearts": "1f970", "heart_face": "1f970", "heart_eyes": "1f60d", "melting": "1fae0",
    "slightly_happy": "1f642", "happy_cry": "1f972", "holding_back_tears": "1f979",
    "blush": "1f60a", "warm_smile": "263a_fe0f", "relieved": "1f60c",
    "head_nod": "1f642_200d_2195_fe0f", "head_shake": "1f642_200d_2194_fe0f",
    "smirk": "1f60f", "drool": "1f924", "yum": "1f60b", "stuck_out_tongue": "1f61b",
    "squinting_tongue": "1f61d", "winky_tongue": "1f61c", "woozy": "1f974", "pensive": "1f614",
    "pleading": "1f97a", "grimacing": "1f62c", "expressionless": "1f611", "mouth_none": "1f636",
    "lost": "1f636_200d_1f32b_fe0f", "invisible": "1fae5", "zipper_face": "1f910",
    "salute": "1fae1", "hand_over_mouth": "1fae2", "chuckling": "1f92d",
    "smiling_eyes_with_hand_over_mouth": "1f92d", "yawn": "1f971", "hug_face": "1f917",
    "peeking": "1fae3", "screaming": "1f631", "raised_eyebrow": "1f928", "monocle": "1f9d0",
    "unamused": "1f612", "rolling_eyes": "1f644", "exhale": "1f62e_200d_1f4a8",
    "triumph": "1f624", "angry": "1f620", "rage": "1f621", "cursing": "1f92c", "sad": "1f61e",
    "downcast": "1f613", "sweat": "1f613", "worried": "1f61f", "concerned": "1f615",
    "cry": "1f622", "big_frown": "2639_fe0f", "frown": "1f641", "diagonal_mouth": "1fae4",
    "slightly_frowning": "1f641", "anxious_with_sweat": "1f630", "scared": "1f628",
    "anguished": "1f627", "gasp": "1f626", "mouth_open": "1f62e", "hushed": "1f62f",
    "surprised": "1f632", "astonished": "1f632", "flushed": "1f633", "mind_blown": "1f92f",
    "confounded": "1f616", "scrunched_mouth": "1f616", "zigzag_mouth": "1f974",
    "persevering": "1f623", "scrunched_eyes": "1f623", "weary": "1f629", "distraught": "1f62b",
    "x_eyes": "1f635", "dizzy_face": "1f635_200d_1f4ab", "sweat_face": "1f613",
    "nauseated": "1f922", "sick": "1f922", "vomit": "1f92e", "bags_under_eyes": "1fae9",
    "tired": "1f62b", "sleep": "1f634", "sleepy": "1f62a", "sneeze": "1f927",
    "thermometer_face": "1f912", "bandage_face": "1f915", "mask": "1f637", "liar": "1f925",
    "halo": "1f607", "innocent": "1f607", "cowboy": "1f920", "money_face": "1f911",
    "sunglasses_face": "1f60e", "disguise": "1f978", "clown": "1f921", "poop": "1f4a9",
    "imp_smile": "1f608", "imp_frown": "1f47f", "diablo": "1f608", "demon": "1f608",
    "demonio": "1f608", "devil": "1f608", "diablito": "1f608", "malvado": "1f608",
    "diablo_frown": "1f47f", "snowman_with_snow": "2603_fe0f", "snowman": "26c4",
    "moon_face_first_quarter": "1f31b", "moon_face_last_quarter": "1f31c",
    "smiley_cat": "1f63a", "smile_cat": "1f638", "joy_cat": "1f639", "heart_eyes_cat": "1f63b",
    "smirk_cat": "1f63c", "scream_cat": "1f640", "crying_cat_face": "1f63f",
    "electricity": "26a1", "lightning": "26a1", "zap": "26a1", "burn": "1f525", "lit": "1f525",
    "hundred": "1f4af", "one_hundred": "1f4af", "points": "1f4af", "100": "1f4af",
    "cupid": "1f498", "gift_heart": "1f49d", "heart_grow": "1f497", "heart_box": "1f49f",
    "heart_exclamation_point": "2763_fe0f", "bandaged_heart": "2764_fe0f_200d_1fa79",
    "fire_heart": "2764_fe0f_200d_1f525", "kiss": "1f48b", "fingerprint": "1fac6",
    "blood": "1fa78", "virus": "1f9a0", "hearing_aid": "1f9bb", "leg_mechanical": "1f9bf",
    "arm_mechanical": "1f9be", "bicep": "1f4aa", "flex": "1f4aa", "muscle": "1f4aa",
    "strong": "1f4aa", "clap": "1f44f", "+1": "1f44d", "hooray": "1f64c", "palms_up": "1f932",
    "fist_rightwards": "1f91c", "fist_leftwards": "1f91b", "bump": "1f44a", "fist": "1f44a",
    "drop": "1faf3", "palm_down": "1faf3", "palm_up": "1faf4", "throw": "1faf4",
    "push_rightwards": "1faf8", "push_leftwards": "1faf7", "wave": "1f44b",
    "back_hand": "1f91a", "palm": "1f590_fe0f", "prosper": "1f596", "spock": "1f596",
    "vulcan": "1f596", "horns": "1f918", "metal": "1f918", "peace_hand": "270c_fe0f",
    "v": "270c_fe0f", "victory": "270c_fe0f", "finger_heart": "1faf0", "snap": "1faf0",
    "pinch": "1f90f", "ok": "1f44c", "pointing": "1faf5", "point_right": "1f449",
    "point_left": "1f448", "index_finger": "261d_fe0f", "point_up": "1f446",
    "point_down": "1f447", "high_five": "1f64f", "hope": "1f64f", "please": "1f64f",
    "pray": "1f64f", "thank_you": "1f64f", "wish": "1f64f", "nail_care": "1f485",
    "dancer_woman": "1f483", "flowers": "1f490", "plant": "1f331", "seed": "1f331",
    "leaves": "1f343", "luck": "1f340", "leafless_tree": "1fabe", "cold": "2744_fe0f",
    "winter": "2744_fe0f", "ocean": "1f30a", "rain_cloud": "1f327_fe0f", "dinosaur": "1f995",
    "racehorse": "1f40e", "hatched_chick": "1f425", "peace": "1f54a_fe0f",
    "phoenix": "1f426_200d_1f525", "bee": "1f41d", "lady_bug": "1f41e", "beet": "1fadc",
    "root_vegetable": "1fadc", "turnip": "1fadc", "pour": "1fad7", "pinata": "1fa85",
    "piñata": "1fa85", "disco_ball": "1faa9", "first_place_medal": "1f947",
    "gold_medal": "1f947", "second_place_medal": "1f948", "silver_medal": "1f948",
    "third_place_medal": "1f949", "bronze_medal": "1f949", "roller_skates": "1f6fc",
    "direct_hit": "1f3af", "target": "1f3af", "eight_ball": "1f3b1", "8_ball": "1f3b1",
    "die": "1f3b2", "wand": "1fa84", "camera_flash": "1f4f8", "splatter": "1fadf",
    "harp": "1fa89", "clapper": "1f3ac", "battery_full": "1f50b", "battery_low": "1faab",
    "fan": "1faad", "dig": "1fa8f", "shovel": "1fa8f", "broken_chain": "26d3_fe0f_200d_1f4a5",
    "exclamation_mark": "2757", "exclamation": "2757", "question_mark": "2753",
    "question": "2753", "?": "2753", "interrobang": "2049_fe0f", "!?": "2049_fe0f",
    "double_exclamation": "203c_fe0f", "!!": "203c_fe0f", "exclamation_double": "203c_fe0f",
    "x": "274c", "sos": "1f198", "phone_off": "1f4f4", "check_mark_green": "2705",
    "new": "1f195", "free": "1f193", "up": "1f199", "up!": "1f199", "cool": "1f192",
    "litter": "1f6ae", "plus_sign": "2795", "+": "2795", "3_hearts": "1f970",
    "anger_bubble": "1f5ef_fe0f", "ballot_box": "1f5f3_fe0f", "bear_face": "1f43b",
    "debris": "1f4a5", "distorted_face": "1faea", "fight": "1fad5", "film": "1f39e_fe0f",
    "fox_face": "1f98a", "ginger": "1fada", "hairy_creature": "1fac8", "heart": "2665_fe0f",
    "hugging": "1f917", "landslide": "1f6d8", "laptop_computer": "1f4bb",
    "lion_face": "1f981", "mandarin": "1f34a", "milk_tea": "1f9cb", "moon_face_full": "1f31d",
    "moon_face_new": "1f31a", "orange": "1f34a", "orca": "1facd", "partly_sunny": "26c5",
    "paw prints": "1f43e", "spade": "2660_fe0f", "speech_bubble": "1f4ac",
    "treasure": "1fa8e", "trombone": "1fa8a",
}

# Image rows: the code names an animated image asset of the application.
IMAGE_ROWS = {
    "bacteria": "bacteria_14871", "bacteria1": "bacteria_14871", "bacteria2": "bacteria_52843",
    "pato": "pato_antipatos", "antipatos": "pato_antipatos", "duck": "pato_antipatos",
    "spain": "spain_37163", "es": "spain_37163", "espana": "spain_37163",
}

# Two sets of character images (a cat, "michi", and a bird, "tito"): 15
# images each, 43 keys. They follow the image rows above in the table.
CHARACTER_MOODS = ["hola", "risa", "llora", "enfado", "amor", "sueno", "sorpresa", "guino",
                   "fiesta", "ok", "triste", "baile", "pensando", "cafe", "adios"]
CHARACTER_ALIASES = {
    "michi": [("jaja", "risa"), ("buenas", "hola"), ("love", "amor"), ("zzz", "sueno"),
              ("chao", "adios"), ("wow", "sorpresa")],
    "tito": [("jaja", "risa"), ("buenas", "hola"), ("love", "amor"), ("zzz", "sueno"),
             ("chao", "adios"), ("wow", "sorpresa"), ("bien", "ok")],
}


def character_rows():
    rows = []
    for who in ("michi", "tito"):
        for mood in CHARACTER_MOODS:
            rows.append((f"{who}_{mood}", f"{who}_{mood}"))
        for alias, mood in CHARACTER_ALIASES[who]:
            rows.append((f"{who}_{alias}", f"{who}_{mood}"))
    return rows


# The classic table: common short names, legacy codes.
CLASSIC = [
    ("smile", "1f604"), ("grinning", "1f600"), ("joy", "1f602"), ("laughing", "1f606"),
    ("wink", "1f609"), ("blush", "1f60a"), ("smiley", "1f603"), ("relaxed", "263a"),
    ("smirk", "1f60f"), ("heart_eyes", "1f60d"), ("kissing_heart", "1f618"),
    ("kissing", "1f617"), ("kissing_closed_eyes", "1f61a"), ("flushed", "1f633"),
    ("relieved", "1f60c"), ("satisfied", "1f606"), ("grin", "1f601"), ("wink2", "1f61c"),
    ("stuck_out_tongue", "1f61b"), ("stuck_out_tongue_winking_eye", "1f61c"),
    ("stuck_out_tongue_closed_eyes", "1f61d"), ("kissing_smiling_eyes", "1f619"),
    ("expressionless", "1f611"), ("unamused", "1f612"), ("sweat", "1f613"),
    ("pensive", "1f614"), ("confused", "1f615"), ("confounded", "1f616"), ("yum", "1f60b"),
    ("mask", "1f637"), ("sunglasses", "1f60e"), ("sleeping", "1f634"),
    ("dizzy_face", "1f635"), ("astonished", "1f632"), ("worried", "1f61f"),
    ("frowning", "1f626"), ("anguished", "1f627"), ("open_mouth", "1f62e"),
    ("grimacing", "1f62c"), ("hushed", "1f62f"), ("cold_sweat", "1f630"), ("scream", "1f631"),
    ("cry", "1f622"), ("sob", "1f62d"), ("tired_face", "1f62b"), ("weary", "1f629"),
    ("triumph", "1f624"), ("rage", "1f621"), ("angry", "1f620"), ("imp", "1f47f"),
    ("smiling_imp", "1f608"), ("neutral_face", "1f610"), ("no_mouth", "1f636"),
    ("innocent", "1f607"), ("thumbsup", "1f44d"), ("thumbsdown", "1f44e"),
    ("ok_hand", "1f44c"), ("punch", "1f44a"), ("fist", "270a"), ("v", "270c"),
    ("wave", "1f44b"), ("hand", "270b"), ("open_hands", "1f450"), ("point_up", "1f446"),
    ("point_down", "1f447"), ("point_left", "1f448"), ("point_right", "1f449"),
    ("raised_hands", "1f64c"), ("pray", "1f64f"), ("point_up_2", "1f446"), ("clap", "1f44f"),
    ("muscle", "1f4aa"), ("fu", "1f595"), ("walking", "1f6b6"), ("runner", "1f3c3"),
    ("couple", "1f46b"), ("family", "1f46a"), ("two_men_holding_hands", "1f46c"),
    ("two_women_holding_hands", "1f46d"), ("dancer", "1f483"), ("dancers", "1f46f"),
    ("ok_woman", "1f646"), ("no_good", "1f645"), ("information_desk_person", "1f481"),
    ("raising_hand", "1f64b"), ("bride_with_veil", "1f470"),
    ("person_with_pouting_face", "1f64e"), ("person_frowning", "1f64d"), ("bow", "1f647"),
    ("couplekiss", "1f48f"), ("couple_with_heart", "1f491"), ("massage", "1f486"),
    ("haircut", "1f487"), ("nail_care", "1f485"), ("boy", "1f466"), ("girl", "1f467"),
    ("woman", "1f469"), ("man", "1f468"), ("baby", "1f476"), ("older_woman", "1f475"),
    ("older_man", "1f474"), ("person_with_blond_hair", "1f471"),
    ("man_with_gua_pi_mao", "1f472"), ("man_with_turban", "1f473"),
    ("construction_worker", "1f477"), ("cop", "1f46e"), ("angel", "1f47c"),
    ("princess", "1f478"), ("smiley_cat", "1f63a"), ("smile_cat", "1f638"),
    ("heart_eyes_cat", "1f63b"), ("kissing_cat", "1f63d"), ("smirk_cat", "1f63c"),
    ("scream_cat", "1f640"), ("crying_cat_face", "1f63f"), ("joy_cat", "1f639"),
    ("pouting_cat", "1f63e"), ("japanese_ogre", "1f479"), ("japanese_goblin", "1f47a"),
    ("goblin", "1f47a"), ("see_no_evil", "1f648"), ("hear_no_evil", "1f649"),
    ("speak_no_evil", "1f64a"), ("guardsman", "1f482"), ("skull", "1f480"),
    ("skull_and_crossbones", "2620"), ("feet", "1f43e"), ("lips", "1f444"), ("kiss", "1f48b"),
    ("droplet", "1f4a7"), ("ear", "1f442"), ("eyes", "1f440"), ("nose", "1f443"),
    ("tongue", "1f445"), ("love_letter", "1f48c"), ("bust_in_silhouette", "1f464"),
    ("busts_in_silhouette", "1f465"), ("speech_balloon", "1f4ac"),
    ("thought_balloon", "1f4ad"), ("heart", "2764"), ("yellow_heart", "1f49b"),
    ("green_heart", "1f49a"), ("blue_heart", "1f499"), ("purple_heart", "1f49c"),
    ("broken_heart", "1f494"), ("heartbeat", "1f493"), ("heartpulse", "1f497"),
    ("two_hearts", "1f495"), ("sparkling_heart", "1f496"), ("revolving_hearts", "1f49e"),
    ("cupid", "1f498"), ("love_hotel", "1f3e9"), ("gift_heart", "1f49d"),
    ("heart_decoration", "1f49f"), ("fire", "1f525"), ("100", "1f4af"), ("ok", "1f197"),
    ("x", "274c"), ("o", "2b55"), ("heavy_multiplication_x", "2716"),
    ("heavy_plus_sign", "2795"), ("heavy_minus_sign", "2796"), ("heavy_division_sign", "2797"),
    ("white_check_mark", "2705"), ("ballot_box_with_check", "2611"), ("radio_button", "1f518"),
    ("link", "1f517"), ("curly_loop", "27b0"), ("wavy_dash", "3030"),
    ("part_alternation_mark", "303d"), ("eight_spoked_asterisk", "2733"),
    ("eight_pointed_black_star", "2734"), ("sparkle", "2747"), ("copyright", "00a9"),
    ("registered", "00ae"), ("tm", "2122"), ("hash", "0023-20e3"), ("asterisk", "002a-20e3"),
    ("zero", "0030-20e3"), ("one", "0031-20e3"), ("two", "0032-20e3"), ("three", "0033-20e3"),
    ("four", "0034-20e3"), ("five", "0035-20e3"), ("six", "0036-20e3"), ("seven", "0037-20e3"),
    ("eight", "0038-20e3"), ("nine", "0039-20e3"),
]

# Shared keys whose codes differ between the animated and the classic table.
DIFFERING = {"smile", "grin", "grinning", "ok", "heart", "fist", "v", "dizzy_face",
             "copyright", "registered"}

TONES = ["1f3fb", "1f3fc", "1f3fd", "1f3fe", "1f3ff"]


def read_lines(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.rstrip("\n")]


def cldr_names(path):
    """snake_case CLDR name -> code (unpadded lower hex joined by '_')."""
    names = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or ";" not in line:
                continue
            cps, rest = line.split(";", 1)
            if rest.split("#")[0].strip() != "fully-qualified":
                continue
            name = re.sub(r"^.*?E\d+\.\d+ ", "", rest.split("#", 1)[1].strip())
            key = re.sub(r"[^a-z0-9]+", "_", name.lower()).strip("_")
            code = "_".join(format(int(cp, 16), "x") for cp in cps.split())
            names.setdefault(key, code)
    return names


def cpp_string(s):
    out = []
    for ch in s:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ord(ch) < 0x80:
            out.append(ch)
        else:
            out.append("".join(f"\\x{b:02x}" for b in ch.encode("utf-8")) + '""')
    return 'u8"' + "".join(out) + '"'


def emit(name, rows):
    body = ",\n".join(f"    {{{cpp_string(':' + k + ':')}, {cpp_string(v)}}}" for k, v in rows)
    return f"const RawRow {name}[] = {{\n{body},\n}};\nconst int {name}Count = {len(rows)};\n"


def main():
    names = cldr_names(sys.argv[1] if len(sys.argv) > 1 else EMOJI_TEST)

    animated_keys = read_lines("animated_keys.txt")
    animated = []
    for key in animated_keys:
        if key in IMAGE_ROWS:
            animated.append((key, IMAGE_ROWS[key]))
            if key == "espana":
                animated.extend(character_rows())
        elif key in ANIMATED:
            animated.append((key, ANIMATED[key]))
        elif key in names:
            animated.append((key, names[key]))
        else:
            sys.exit(f"no code for animated key {key!r}")

    extended = []
    for key in read_lines("extended_keys.txt"):
        if key not in names:
            sys.exit(f"no CLDR name for extended key {key!r}")
        extended.append((key, names[key]))

    base_codes = dict(animated)
    skin = []
    for base in read_lines("skin_tone_bases.txt"):
        # The tone modifier takes the place of the presentation selector.
        code = base_codes[base].replace("_fe0f", "")
        for i, tone in enumerate(TONES, 1):
            skin.append((f"{base}_tone{i}", f"{code}_{tone}"))

    classic = dict(CLASSIC)
    # Checks that keep the tables as they must be.
    assert len(animated) == 751, len(animated)
    assert len(CLASSIC) == 188 and len(classic) == 188
    assert len(extended) == 596 and len(skin) == 250
    akeys = set(k for k, _ in animated)
    assert len(akeys) == 751
    shared = akeys & set(classic)
    assert len(shared) == 81, len(shared)
    differing = {k for k in shared if base_codes[k] != classic[k]}
    assert differing == DIFFERING, differing ^ DIFFERING
    assert not (akeys & set(k for k, _ in extended))
    assert not (akeys & set(k for k, _ in skin))
    assert not (set(k for k, _ in extended) & set(k for k, _ in skin))
    images = [k for k, v in animated if not re.fullmatch(r"[0-9a-f_]+", v)]
    assert len(images) == 52, len(images)
    assert len(set(v for k, v in character_rows())) == 30

    with open(OUT, "w", encoding="utf-8") as f:
        f.write("// Generated by tools/emoji/gen_emoji_tables.py from the Unicode emoji data.\n")
        f.write("// Do not edit by hand: change the generator and run it again.\n\n")
        f.write('#include "emoji/EmojiTablesData.h"\n\nnamespace EmojiTableData {\n\n')
        f.write(emit("animatedRows", animated) + "\n")
        f.write(emit("classicRows", CLASSIC) + "\n")
        f.write(emit("extendedRows", extended) + "\n")
        f.write(emit("skinToneRows", skin) + "\n")
        f.write("} // namespace EmojiTableData\n")
    print(f"wrote {OUT}")


if __name__ == "__main__":
    main()
