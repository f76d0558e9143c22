#!/usr/bin/env python3
"""Generates the diarizer's development set: synthetic meetings with known
turns, and per-voice sessions for voice matching. Audio is made, not kept:
run it in the build root (espeak-ng, Festival voices, sox, numpy).

  scripts/in-root python3 bench/diarizer/devset/make_devset.py build/devset
  scripts/in-root python3 bench/diarizer/devset/make_devset.py build/heldout --seed 7
  scripts/in-root python3 bench/diarizer/devset/make_devset.py build/cohort --cohort --seed 3

Another seed draws other turns, pauses, levels and overlaps; --other-voices
puts voices none of the other sets hear in every role (other espeak-ng
variants, the Festival voices moved in pitch and pace): a held-out set to
check that settings chosen on the first one carry over.

  scripts/in-root python3 bench/diarizer/devset/make_devset.py build/heldout --seed 7 --other-voices

Writes <out>/meetings/<name>.wav with <name>.ref ("start end speaker" lines)
and <out>/voices/<voice>/<n>-<room>.wav (one session per file; the file
"close-pair" lists the voices made from one recorded voice, apart only in
pitch and pace).
"""
import os
import random
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 16000

SENTENCES = {
    "en": [
        "Good morning everyone, thanks for joining the weekly planning call today.",
        "I finished the migration of the billing service and the numbers look right.",
        "Could you send me the report before Friday so that I can review it calmly?",
        "We still have two open questions about the budget for the next quarter.",
        "The customer asked for a demo of the new dashboard sometime next week.",
        "Let us move the release by a few days until the tests are stable again.",
        "I think the design is fine, but the documentation needs another pass.",
        "Marketing wants the launch video ready at the end of this month.",
        "Please remember to update the tickets after every change you make.",
        "Our travel plans for the conference in spring are almost settled now.",
        "The support team reported fewer complaints since the last update.",
        "We should hire one more engineer to help with the mobile application.",
    ],
    "es": [
        "Buenos días a todos, gracias por venir a la reunión de esta semana.",
        "Terminé la migración del servicio de facturación y las cifras cuadran.",
        "¿Puedes mandarme el informe antes del viernes para revisarlo con calma?",
        "Todavía tenemos dos preguntas abiertas sobre el presupuesto del trimestre.",
        "El cliente pidió una demostración del nuevo panel para la semana que viene.",
        "Propongo retrasar la entrega unos días hasta que las pruebas sean estables.",
        "Creo que el diseño está bien, pero la documentación necesita otra revisión.",
        "Marketing quiere el vídeo de lanzamiento listo a finales de este mes.",
        "Acordaos de actualizar las tareas después de cada cambio que hagáis.",
        "Los viajes para el congreso de primavera ya están casi organizados.",
    ],
    "it": [
        "Buongiorno a tutti, grazie per essere venuti alla riunione di oggi.",
        "Ho finito la migrazione del servizio e i numeri sembrano corretti.",
        "Puoi mandarmi il rapporto prima di venerdì, per favore?",
        "Abbiamo ancora due domande aperte sul bilancio del prossimo trimestre.",
        "Il cliente ha chiesto una dimostrazione del nuovo cruscotto.",
        "Spostiamo il rilascio di qualche giorno finché i test non sono stabili.",
    ],
    "ca": [
        "Bon dia a tothom, gràcies per venir a la reunió d'aquesta setmana.",
        "He acabat la migració del servei i els números quadren.",
        "Em pots enviar l'informe abans de divendres, si us plau?",
        "Encara tenim dues preguntes obertes sobre el pressupost del trimestre.",
        "El client ha demanat una demostració del nou tauler la setmana que ve.",
        "Proposo endarrerir el llançament uns dies fins que les proves siguin estables.",
    ],
}

# name: (engine, voice, language, semitones, tempo)
VOICES = {
    "kal": ("festival", "voice_kal_diphone", "en", 0.0, 1.0),
    "ked": ("festival", "voice_ked_diphone", "en", 0.0, 1.0),
    "slt": ("festival", "voice_cmu_us_slt_arctic_hts", "en", 0.0, 1.0),
    "ona": ("festival", "voice_upc_ca_ona_hts", "ca", 0.0, 1.0),
    "lp": ("festival", "voice_lp_diphone", "it", 0.0, 1.0),
    "pc": ("festival", "voice_pc_diphone", "it", 0.0, 1.0),
    "es-m": ("espeak", "es+m3", "es", 0.0, 1.0),
    "es-f": ("espeak", "es+f2", "es", 0.0, 1.0),
    "en-f": ("espeak", "en-us+f4", "en", 0.0, 1.0),
    "en-croak": ("espeak", "en+croak", "en", 0.0, 1.0),
    "es-f3": ("espeak", "es+f3", "es", 0.0, 1.0),
    # The close pair: one recorded voice, apart only in pitch and pace.
    "kal-low": ("festival", "voice_kal_diphone", "en", -2.0, 0.92),
    "kal-high": ("festival", "voice_kal_diphone", "en", 2.0, 1.1),
    # Further from the plain voice by 3 and 4 semitones and more pace.
    "kal-up3": ("festival", "voice_kal_diphone", "en", 3.0, 1.08),
    "kal-up4": ("festival", "voice_kal_diphone", "en", 4.0, 1.15),
}
CLOSE_PAIR = ("kal-low", "kal-high")
# Voices made from one recorded voice: every pair of them is a hard case.
ONE_VOICE = ("kal", "kal-low", "kal-high", "kal-up3", "kal-up4")

# Rooms: sox effects applied to a whole session or meeting.
ROOMS = {
    "dry": [],
    "office": ["reverb", "30", "50", "60", "100", "0", "0"],
    "hall": ["reverb", "55", "50", "90", "100", "10", "0"],
    "phone": ["sinc", "300-3400", "equalizer", "1500", "1q", "4"],
    "bright": ["equalizer", "3000", "1q", "5", "equalizer", "200", "1q", "-4"],
}

# The cohort shipped with the voice calibration: generated voices that are
# none of the voices above (other variants, or other voices moved in pitch
# and pace), each heard dry and in one other room.
COHORT = {
    "c-en-m1": ("espeak", "en+m1", "en", 0.0, 1.0),
    "c-en-m2": ("espeak", "en+m2", "en", 0.0, 1.0),
    "c-en-m4": ("espeak", "en-us+m4", "en", 0.0, 1.0),
    "c-en-m7": ("espeak", "en+m7", "en", 0.0, 1.0),
    "c-en-f1": ("espeak", "en+f1", "en", 0.0, 1.0),
    "c-en-f3": ("espeak", "en-us+f3", "en", 0.0, 1.0),
    "c-en-f5": ("espeak", "en+f5", "en", 0.0, 1.0),
    "c-es-m1": ("espeak", "es+m1", "es", 0.0, 1.0),
    "c-es-m6": ("espeak", "es+m6", "es", 0.0, 1.0),
    "c-es-f1": ("espeak", "es+f1", "es", 0.0, 1.0),
    "c-es-f4": ("espeak", "es+f4", "es", 0.0, 1.0),
    "c-it-m2": ("espeak", "it+m2", "it", 0.0, 1.0),
    "c-it-f5": ("espeak", "it+f5", "it", 0.0, 1.0),
    "c-ca-m5": ("espeak", "ca+m5", "ca", 0.0, 1.0),
    "c-ca-f2": ("espeak", "ca+f2", "ca", 0.0, 1.0),
    "c-en-klatt": ("espeak", "en+klatt2", "en", 0.0, 1.0),
    "c-ked-up5": ("festival", "voice_ked_diphone", "en", 5.0, 1.1),
    "c-ked-down3": ("festival", "voice_ked_diphone", "en", -3.0, 0.9),
    "c-lp-up3": ("festival", "voice_lp_diphone", "it", 3.0, 1.05),
    "c-pc-down4": ("festival", "voice_pc_diphone", "it", -4.0, 0.95),
    "c-slt-down4": ("festival", "voice_cmu_us_slt_arctic_hts", "en", -4.0, 0.9),
    "c-ona-up3": ("festival", "voice_upc_ca_ona_hts", "ca", 3.0, 1.1),
    "c-ked-up2": ("festival", "voice_ked_diphone", "en", 2.0, 0.95),
    "c-pc-up2": ("festival", "voice_pc_diphone", "it", 2.0, 1.1),
    # More same-sex variants and one recorded voice at several pitches, so
    # that pitch-and-pace neighbours sit in the cohort too.
    "c-en-m6": ("espeak", "en+m6", "en", 0.0, 1.0),
    "c-en-linda": ("espeak", "en+linda", "en", 0.0, 1.0),
    "c-es-m2": ("espeak", "es+m2", "es", 0.0, 1.0),
    "c-es-aunty": ("espeak", "es+aunty", "es", 0.0, 1.0),
    "c-en-m8": ("espeak", "en+m8", "en", 0.0, 1.0),
    "c-it-m4": ("espeak", "it+m4", "it", 0.0, 1.0),
    "c-ca-f4": ("espeak", "ca+f4", "ca", 0.0, 1.0),
    "c-ked-up3.5": ("festival", "voice_ked_diphone", "en", 3.5, 1.05),
    "c-slt-up4.5": ("festival", "voice_cmu_us_slt_arctic_hts", "en", 4.5, 1.05),
    "c-pc-down1.5": ("festival", "voice_pc_diphone", "it", -1.5, 1.1),
    "c-kal-down4": ("festival", "voice_kal_diphone", "en", -4.0, 0.9),
    "c-lp-up1": ("festival", "voice_lp_diphone", "it", 1.0, 1.1),
    "c-ona-up1": ("festival", "voice_upc_ca_ona_hts", "ca", 1.0, 0.9),
}
VOICES.update(COHORT)

# The held-out set's voices, role by role: neither the voices above nor the
# cohort's. Only six Festival voices are installed, so those roles get the
# same recorded voice at another pitch and pace.
OTHER_VOICES = {
    "kal": ("h-kal-up1", ("festival", "voice_kal_diphone", "en", 1.0, 1.04)),
    "ked": ("h-ked-down1", ("festival", "voice_ked_diphone", "en", -1.0, 0.96)),
    "slt": ("h-slt-down1", ("festival", "voice_cmu_us_slt_arctic_hts", "en", -1.0, 0.97)),
    "ona": ("h-ona-down2", ("festival", "voice_upc_ca_ona_hts", "ca", -2.0, 0.95)),
    "lp": ("h-lp-down2", ("festival", "voice_lp_diphone", "it", -2.0, 0.94)),
    "pc": ("h-pc-up1", ("festival", "voice_pc_diphone", "it", 1.0, 0.9)),
    "es-m": ("h-es-m5", ("espeak", "es+m5", "es", 0.0, 1.0)),
    "es-f": ("h-es-f5", ("espeak", "es+f5", "es", 0.0, 1.0)),
    "en-f": ("h-en-f2", ("espeak", "en+f2", "en", 0.0, 1.0)),
    "en-croak": ("h-en-m3", ("espeak", "en+m3", "en", 0.0, 1.0)),
    "es-f3": ("h-es-f2-up2", ("espeak", "es+f2", "es", 2.0, 1.05)),
    # One recorded voice again, moved 2, 3 and 4 semitones apart with pace.
    "kal-low": ("h-slt-down3", ("festival", "voice_cmu_us_slt_arctic_hts", "en", -3.0, 0.9)),
    "kal-high": ("h-slt-up1", ("festival", "voice_cmu_us_slt_arctic_hts", "en", 1.0, 1.08)),
    "kal-up3": ("h-slt-up2", ("festival", "voice_cmu_us_slt_arctic_hts", "en", 2.0, 1.1)),
    "kal-up4": ("h-slt-up3", ("festival", "voice_cmu_us_slt_arctic_hts", "en", 3.0, 1.15)),
}


def use_other_voices():
    """Every role of the meetings and voice sessions gets its held-out voice."""
    global CLOSE_PAIR, ONE_VOICE
    for role, (name, spec) in OTHER_VOICES.items():
        assert name not in VOICES
        del VOICES[role]
        VOICES[name] = spec
    rename = lambda v: OTHER_VOICES[v][0] if v in OTHER_VOICES else v
    CLOSE_PAIR = tuple(map(rename, CLOSE_PAIR))
    # The family's first voice is the one the others are heard against.
    ONE_VOICE = (OTHER_VOICES["slt"][0],) + tuple(map(rename, ONE_VOICE[1:]))
    return rename

rng = random.Random(20261213)


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def read_wav(path):
    with wave.open(path) as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0


def write_wav(path, x):
    x = np.clip(x, -1.0, 1.0)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes((x * 32767.0).astype("<i2").tobytes())


def sox_effects(x, effects, tmp):
    if not effects:
        return x
    src, dst = os.path.join(tmp, "fx-in.wav"), os.path.join(tmp, "fx-out.wav")
    write_wav(src, x)
    run(["sox", src, dst] + effects)
    y = read_wav(dst)
    return y[: len(x)] if len(y) >= len(x) else np.concatenate([y, np.zeros(len(x) - len(y), np.float32)])


_cache = {}


def utterance(voice, text, tmp):
    """One sentence in one voice, 16 kHz mono, silence trimmed at both ends."""
    key = (voice, text)
    if key in _cache:
        return _cache[key]
    engine, name, _, semitones, tempo = VOICES[voice]
    raw, out = os.path.join(tmp, "raw.wav"), os.path.join(tmp, "utt.wav")
    if engine == "espeak":
        run(["espeak-ng", "-v", name, "-w", raw, text])
    else:
        txt = os.path.join(tmp, "text.txt")
        with open(txt, "w", encoding="latin-1", errors="replace") as f:
            f.write(text)
        run(["text2wave", "-eval", "(" + name + ")", txt, "-o", raw])
    effects = ["remix", "-", "rate", str(RATE)]
    if semitones:
        effects += ["pitch", str(int(semitones * 100))]
    if tempo != 1.0:
        effects += ["tempo", "-s", str(tempo)]
    effects += ["silence", "1", "0.02", "0.5%", "reverse", "silence", "1", "0.02", "0.5%", "reverse"]
    run(["sox", raw, "-b", "16", out] + effects)
    _cache[key] = read_wav(out)
    return _cache[key]


def level(x, db):
    peak = float(np.max(np.abs(x))) or 1.0
    return x / peak * (10 ** (db / 20.0))


def noise(n, snr_db, speech_rms):
    white = np.random.default_rng(rng.randrange(1 << 30)).standard_normal(n + 400).astype(np.float32)
    # Pinkish: a short low-pass keeps it from sounding like pure hiss.
    pink = np.convolve(white, 0.97 ** np.arange(400, dtype=np.float32), mode="valid")[:n]
    pink /= float(np.sqrt(np.mean(pink**2))) or 1.0
    return pink * speech_rms * (10 ** (-snr_db / 20.0))


def meeting(name, voices, lang_of, plan, room, snr_db, out_dir, tmp, overlap_share=0.0):
    """plan: list of (speaker index, sentence count). Writes the wav and its reference."""
    gains = [rng.uniform(-12.0, -3.0) for _ in voices]
    pieces, cursor, ref = [], 0.0, []
    used = {i: 0 for i in range(len(voices))}
    for speaker, count in plan:
        v = voices[speaker]
        texts = SENTENCES[lang_of(v)]
        audio, spans, at = [], [], 0
        for k in range(count):
            u = utterance(v, texts[(used[speaker] + speaker * 3) % len(texts)], tmp)
            spans.append((at, at + len(u)))
            audio.append(u)
            at += len(u)
            if k + 1 < count:
                pause = int(rng.uniform(0.15, 0.4) * RATE)
                audio.append(np.zeros(pause, np.float32))
                at += pause
            used[speaker] += 1
        x = level(np.concatenate(audio), gains[speaker])
        if ref and rng.random() < overlap_share:
            gap = -rng.uniform(0.2, 0.6)
        else:
            gap = rng.uniform(0.3, 1.0)
        start = max(0.0, cursor + gap) if ref else 0.5
        pieces.append((start, x))
        for a, b in spans:
            ref.append((start + a / RATE, start + b / RATE, speaker + 1))
        cursor = start + len(x) / RATE
    total = np.zeros(int((cursor + 0.8) * RATE), np.float32)
    for start, x in pieces:
        i = int(start * RATE)
        total[i : i + len(x)] += x
    total = sox_effects(total, ROOMS[room], tmp)
    if snr_db is not None:
        rms = float(np.sqrt(np.mean(np.concatenate([x for _, x in pieces]) ** 2)))
        total = total + noise(len(total), snr_db, rms)
    write_wav(os.path.join(out_dir, name + ".wav"), total)
    # Reference: one line per sentence, so pauses inside a turn are not speech.
    with open(os.path.join(out_dir, name + ".ref"), "w") as f:
        for start, end, speaker in ref:
            f.write(f"{start:.3f} {end:.3f} {speaker}\n")
    print(f"{name}: {len(total) / RATE:.0f} s, {len(voices)} speakers", flush=True)


def rotating(speakers, turns, lengths=(1, 3)):
    plan, last = [], None
    for _ in range(turns):
        choices = [s for s in range(speakers) if s != last]
        s = rng.choice(choices)
        plan.append((s, rng.randint(*lengths)))
        last = s
    return plan


def make_cohort(out, tmp):
    """<out>/<voice>/<n>-<room>.wav: three sessions of every cohort voice, dry,
    through a telephone band and in one room, so that the channel directions
    learnt from them cover the telephone for every voice."""
    others = ["office", "hall", "bright"]
    for v in COHORT:
        folder = os.path.join(out, v)
        os.makedirs(folder, exist_ok=True)
        texts = SENTENCES[VOICES[v][2]]
        for n, room in enumerate(["dry", "phone", others[rng.randrange(len(others))]]):
            x = np.concatenate([np.concatenate([utterance(v, texts[p], tmp), np.zeros(4000, np.float32)])
                                for p in rng.sample(range(len(texts)), 4)])
            x = sox_effects(level(x, rng.uniform(-12, -3)), ROOMS[room], tmp)
            x = x + noise(len(x), rng.uniform(20, 40), float(np.sqrt(np.mean(x**2))))
            write_wav(os.path.join(folder, f"{n}-{room}.wav"), x)
    print("cohort:", len(COHORT), flush=True)


def main():
    args = sys.argv[1:]
    meetings_only = "--meetings-only" in args
    cohort_only = "--cohort" in args
    other_voices = "--other-voices" in args
    args = [a for a in args if a not in ("--cohort", "--other-voices")]
    if "--seed" in args:
        i = args.index("--seed")
        rng.seed(int(args[i + 1]))
        del args[i : i + 2]
    args = [a for a in args if a != "--meetings-only"]
    out = args[0] if args else "build/devset"
    meetings_dir, voices_dir = os.path.join(out, "meetings"), os.path.join(out, "voices")
    os.makedirs(meetings_dir, exist_ok=True)
    os.makedirs(voices_dir, exist_ok=True)
    role = use_other_voices() if other_voices else (lambda v: v)
    lang = lambda v: VOICES[v][2]
    with tempfile.TemporaryDirectory() as tmp:
        if cohort_only:
            make_cohort(out, tmp)
            return
        meeting("two-spanish", [role(v) for v in ["es-m", "es-f"]], lang, rotating(2, 14), "office", 30, meetings_dir, tmp)
        meeting("three-noisy", [role(v) for v in ["kal", "slt", "en-croak"]], lang, rotating(3, 18), "dry", 12, meetings_dir, tmp, 0.15)
        meeting("four-reverb", [role(v) for v in ["ked", "ona", "lp", "es-f"]], lang, rotating(4, 20), "hall", 25, meetings_dir, tmp, 0.1)
        meeting("six-mixed", [role(v) for v in ["kal", "slt", "pc", "ona", "es-m", "en-f"]], lang, rotating(6, 30), "phone", 25,
                meetings_dir, tmp, 0.1)
        meeting("close-pair", list(CLOSE_PAIR), lang, rotating(2, 14), "office", 30, meetings_dir, tmp)
        # One voice holds about three quarters of the time, one talks once.
        plan = []
        for i in range(10):
            plan.append((0, rng.randint(2, 4)))
            plan.append((1, 1))
        plan.insert(9, (2, 1))
        meeting("dominant-and-once", [role(v) for v in ["slt", "lp", "es-m"]], lang, plan, "bright", 20, meetings_dir, tmp, 0.2)

        if meetings_only:
            return
        # Voice matching: four sessions per voice at different levels, the
        # first dry, the second through a telephone band, the others in rooms.
        # Files are <n>-<room>.wav so that trials across channels can be told.
        others = ["office", "hall", "bright"]
        for v in VOICES:
            if v in COHORT:
                continue
            folder = os.path.join(voices_dir, v)
            os.makedirs(folder, exist_ok=True)
            texts = SENTENCES[lang(v)]
            for n in range(4):
                room = ["dry", "phone"][n] if n < 2 else others[(n + len(v)) % len(others)]
                picks = rng.sample(range(len(texts)), 4)
                x = np.concatenate([np.concatenate([utterance(v, texts[p], tmp), np.zeros(4000, np.float32)])
                                    for p in picks])
                x = sox_effects(level(x, rng.uniform(-12, -3)), ROOMS[room], tmp)
                x = x + noise(len(x), rng.uniform(20, 40), float(np.sqrt(np.mean(x**2))))
                write_wav(os.path.join(folder, f"{n}-{room}.wav"), x)
        with open(os.path.join(voices_dir, "close-pair"), "w") as f:
            f.write(" ".join(ONE_VOICE) + "\n")
        print("voices:", len(VOICES), flush=True)


if __name__ == "__main__":
    main()
