<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>gbcThreadInfo</name>
    <message>
        <source>The cartridge type 0x%1 is none this program knows: it is read as MBC5, which may not be how its board switches banks.</source>
        <translation>カートリッジタイプ 0x%1 はこのプログラムが知らないものです。MBC5 として読み出しますが、この基板のバンク切り替え方式とは異なる可能性があります。</translation>
    </message>
    <message>
        <source>MMM01 multi-game cartridge: its banks can not be read yet, so it can not be dumped.</source>
        <translation>MMM01 マルチゲームカートリッジです。このバンク方式はまだ読み出せないため、ダンプできません。</translation>
    </message>
    <message>
        <source>A second game's header lies at 0x40104: an MBC1 multicart of four 256 KB games, read with its own wiring.</source>
        <translation>0x40104 に 2 本目のゲームのヘッダーがあります。256 KB のゲーム 4 本を収めた MBC1 マルチカートとして、その配線どおりに読み出します。</translation>
    </message>
    <message>
        <source>The cartridge shows its first %1 KB again above them: the ROM is %1 KB, not the %2 KB its header says.</source>
        <translation>カートリッジは先頭 %1 KB をその上でも繰り返しています。ROM はヘッダーの示す %2 KB ではなく %1 KB です。</translation>
    </message>
    <message>
        <source>The cartridge shows its first %1 KB again above them, but its global checksum counts all %2 KB the header says: the ROM holds itself twice or more.</source>
        <translation>カートリッジは先頭 %1 KB をその上でも繰り返していますが、グローバルチェックサムはヘッダーの示す %2 KB 全体で一致します。ROM は同じ内容を 2 回以上収めています。</translation>
    </message>
    <message>
        <source>The cartridge shows its first %1 KB again above them, and its global checksum fits neither size: the ROM may be %1 KB; the header's %2 KB are read, and the dump decides from what they show.</source>
        <translation>カートリッジは先頭 %1 KB をその上でも繰り返しており、グローバルチェックサムはどちらのサイズにも合いません。ROM は %1 KB かもしれません。ヘッダーの示す %2 KB を読み出し、その内容からダンプ時に判断します。</translation>
    </message>
    <message>
        <source>The bank registers switch nothing: only 32 KB answer, not the %1 KB the header says.</source>
        <translation>バンクレジスタを書いても何も切り替わりません。応答するのはヘッダーの示す %1 KB ではなく 32 KB だけです。</translation>
    </message>
    <message>
        <source>MMM01 cartridges can not be dumped yet: nothing was read and no file was written.</source>
        <translation>MMM01 カートリッジはまだダンプできません。何も読み出さず、ファイルも書き込んでいません。</translation>
    </message>
    <message>
        <source>Can not detect gameboy logo.</source>
        <translation>ゲームボーイのロゴを検出できません。</translation>
    </message>
    <message>
        <source>Maybe it&apos;s not a standard cartridge.</source>
        <translation>標準のカートリッジではない可能性があります。</translation>
    </message>
    <message>
        <source>--GB/GBC Cartridge information--</source>
        <translation>--GB/GBC カートリッジ情報--</translation>
    </message>
    <message>
        <source>Title: </source>
        <translation>タイトル: </translation>
    </message>
    <message>
        <source>ROM SIZE: </source>
        <translation>ROMサイズ: </translation>
    </message>
    <message>
        <source> KB</source>
        <translation> KB</translation>
    </message>
    <message>
        <source>RAM SIZE: </source>
        <translation>RAMサイズ: </translation>
    </message>
    <message>
        <source> Bytes</source>
        <translation> バイト</translation>
    </message>
    <message>
        <source> KBytes</source>
        <translation> Kバイト</translation>
    </message>
    <message>
        <source>unknown code 0x%1</source>
        <translation>不明なコード 0x%1</translation>
    </message>
    <message>
        <source>No Game Boy cartridge answers: check that it is seated and that GB/GBC is the console selected.</source>
        <translation>ゲームボーイのカートリッジが応答しません。正しく差し込まれているか、選択中の本体が GB/GBC であるかを確認してください。</translation>
    </message>
    <message>
        <source>The header checksum does not match (the header holds 0x%1, its bytes give 0x%2): a real console would not start this cartridge (homebrew often leaves it unset).</source>
        <translation>ヘッダーのチェックサムが一致しません (ヘッダーの値は 0x%1、計算値は 0x%2)。実機ではこのカートリッジは起動しません (自作ソフトでは未設定のことがよくあります)。</translation>
    </message>
    <message>
        <source>a second game&apos;s header at 0x40104: an MBC1 multicart of four 256 KB games</source>
        <translation>0x40104 に 2 つ目のゲームのヘッダー: 256 KB のゲーム 4 本を収めた MBC1 マルチカート</translation>
    </message>
    <message>
        <source>probe: the first %1 show again above them</source>
        <translation>プローブ: 先頭の %1 がその先で再び現れる</translation>
    </message>
    <message>
        <source>probe: the bank registers switch nothing, only 32 KB answer</source>
        <translation>プローブ: バンクレジスタは何も切り替えず、応答するのは 32 KB のみ</translation>
    </message>
    <message>
        <source>the header&apos;s ROM size code %1</source>
        <translation>ヘッダーの ROM サイズコード %1</translation>
    </message>
    <message>
        <source>the global checksum counts the whole of it</source>
        <translation>グローバルチェックサムは全体を数えている</translation>
    </message>
    <message>
        <source>unconfirmed: the ROM repeats and the global checksum fits neither size</source>
        <translation>未確認: ROM は繰り返し、グローバルチェックサムはどちらのサイズにも合わない</translation>
    </message>
    <message>
        <source>The cartridge holds more than the %1 KB its header says: it repeats, or nothing answers, only from %2 KB on. The ROM is %2 KB.</source>
        <translation>カートリッジはヘッダーの示す %1 KB より多くを収めています。繰り返すか何も応答しなくなるのは %2 KB からです。ROM は %2 KB です。</translation>
    </message>
    <message>
        <source>The header says %1 KB, but its controller switches %2 KB at most: %2 KB are read.</source>
        <translation>ヘッダーは %1 KB としていますが、コントローラーが切り替えられるのは最大 %2 KB です。%2 KB を読み出します。</translation>
    </message>
    <message>
        <source>Nothing but one byte answers from %1 KB on, inside the %2 KB the header says: the ROM's own padding, or an empty bus. The header's %2 KB are read, and the dump decides.</source>
        <translation>ヘッダーの示す %2 KB の内側の %1 KB 以降は同じ 1 バイトしか応答しません。ROM 自身の埋め草か空のバスです。ヘッダーの示す %2 KB を読み出し、ダンプ時に判断します。</translation>
    </message>
    <message>
        <source>probe: the ROM goes on past the header's size code %1 up to %2</source>
        <translation>プローブ: ROM はヘッダーのサイズコード %1 を越えて %2 まで続く</translation>
    </message>
    <message>
        <source>the controller switches %1 at most, less than the header's size code %2</source>
        <translation>コントローラーが切り替えられるのは最大 %1 で、ヘッダーのサイズコード %2 より少ない</translation>
    </message>
    <message>
        <source>unconfirmed: one byte answers from the middle of it on (padding, or an empty bus)</source>
        <translation>未確認: 途中から同じ 1 バイトしか応答しない (埋め草か空のバス)</translation>
    </message>
</context>
</TS>
