#!/usr/bin/python3
"""Draws the simple placeholder art for the animated emoji assets.

Each image name gets a two-frame looping GIF and a still PNG of its first
frame under src/emoji/assets/emoji_animated_noto/, plus the custom
":llorando:" avatar. Needs python3-pil; the output is committed.

Run:  /usr/bin/python3 tools/emoji/make_placeholder_assets.py  (Debian python3 with python3-pil)
"""

import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_emoji_tables as tables  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
ASSETS = os.path.join(ROOT, "src", "emoji", "assets")
SIZE = 64

MOOD_MOUTH = {
    "hola": "smile", "risa": "open", "llora": "frown", "enfado": "flat", "amor": "smile",
    "sueno": "flat", "sorpresa": "o", "guino": "smile", "fiesta": "open", "ok": "smile",
    "triste": "frown", "baile": "open", "pensando": "flat", "cafe": "smile", "adios": "smile",
}


def face(draw, colour, mouth, phase, ears=False, beak=False, tears=False, hearts=False):
    bob = 2 if phase else 0
    if ears:
        draw.polygon([(12, 22 - bob), (18, 4 - bob), (28, 16 - bob)], fill=colour)
        draw.polygon([(52, 22 - bob), (46, 4 - bob), (36, 16 - bob)], fill=colour)
    draw.ellipse((8, 10 - bob, 56, 58 - bob), fill=colour, outline=(40, 40, 40), width=2)
    eye = (20, 20, 20)
    if hearts:
        eye = (220, 30, 60)
    draw.ellipse((20, 26 - bob, 26, 32 - bob), fill=eye)
    if mouth == "smile" and phase and not hearts:
        draw.line((38, 29 - bob, 44, 29 - bob), fill=eye, width=2)  # a wink on the second frame
    else:
        draw.ellipse((38, 26 - bob, 44, 32 - bob), fill=eye)
    y = 42 - bob
    if beak:
        draw.polygon([(28, y - 4), (36, y - 4), (32, y + 3)], fill=(240, 150, 30))
    elif mouth == "smile":
        draw.arc((22, y - 8, 42, y + 4), 20, 160, fill=(40, 40, 40), width=3)
    elif mouth == "open":
        draw.chord((22, y - 6, 42, y + 8), 0, 180, fill=(120, 30, 30))
    elif mouth == "frown":
        draw.arc((22, y, 42, y + 12), 200, 340, fill=(40, 40, 40), width=3)
    elif mouth == "o":
        draw.ellipse((28, y - 2, 36, y + 6), fill=(120, 30, 30))
    else:
        draw.line((24, y + 2, 40, y + 2), fill=(40, 40, 40), width=3)
    if tears:
        draw.ellipse((18, 34 + bob * 2, 24, 42 + bob * 2), fill=(80, 160, 255))
        draw.ellipse((40, 34 + bob * 2, 46, 42 + bob * 2), fill=(80, 160, 255))


def frames_for(name):
    frames = []
    for phase in (0, 1):
        img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        if name.startswith("bacteria"):
            tint = (60, 180, 90) if name.endswith("14871") else (150, 90, 200)
            d.ellipse((10, 14, 54, 50), fill=tint, outline=(30, 80, 40), width=2)
            for i, (x, y) in enumerate([(8, 20), (56, 24), (14, 50), (50, 48)]):
                r = 4 + (phase if i % 2 else 1 - phase) * 2
                d.ellipse((x - r, y - r, x + r, y + r), fill=tint)
            d.ellipse((22, 26, 28, 32), fill=(20, 20, 20))
            d.ellipse((36, 26, 42, 32), fill=(20, 20, 20))
        elif name == "pato_antipatos":
            face(d, (250, 210, 40), "flat", phase, beak=True)
            d.line((10, 10, 54, 54), fill=(220, 30, 30), width=5)  # the "anti" bar
        elif name == "spain_37163":
            wave = 2 if phase else 0
            d.rectangle((4, 12 + wave, 60, 52 + wave), fill=(198, 11, 30))
            d.rectangle((4, 22 + wave, 60, 42 + wave), fill=(255, 196, 0))
        elif name.startswith("michi_"):
            mood = name.split("_", 1)[1]
            face(d, (170, 170, 180), MOOD_MOUTH[mood], phase, ears=True,
                 tears=mood in ("llora", "triste"), hearts=mood == "amor")
        elif name.startswith("tito_"):
            mood = name.split("_", 1)[1]
            face(d, (90, 160, 230), MOOD_MOUTH[mood], phase, beak=True,
                 tears=mood in ("llora", "triste"), hearts=mood == "amor")
        else:
            raise SystemExit(f"no drawing for {name}")
        frames.append(img)
    return frames


def save(name, frames, folder):
    os.makedirs(folder, exist_ok=True)
    frames[0].save(os.path.join(folder, name + ".png"), optimize=True)
    gif = [f.convert("P", palette=Image.ADAPTIVE, colors=64) for f in frames]
    # Transparency: index of the fully transparent corner pixel.
    gif[0].save(os.path.join(folder, name + ".gif"), save_all=True, append_images=gif[1:],
                duration=400, loop=0, disposal=2, transparency=gif[0].getpixel((0, 0)))


def main():
    names = sorted(set(tables.IMAGE_ROWS.values()) | {v for _, v in tables.character_rows()})
    folder = os.path.join(ASSETS, "emoji_animated_noto")
    for name in names:
        save(name, frames_for(name), folder)
    img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    face(ImageDraw.Draw(img), (250, 200, 60), "frown", 1, tears=True)
    os.makedirs(os.path.join(ASSETS, "avatars"), exist_ok=True)
    img.save(os.path.join(ASSETS, "avatars", "avatar_llorando.png"), optimize=True)
    print(f"wrote {len(names)} animated assets and the custom avatar under {ASSETS}")


if __name__ == "__main__":
    main()
