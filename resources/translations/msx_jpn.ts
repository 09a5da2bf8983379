<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>msxThreadInfo</name>
    <message>
        <source>The cartridge names itself in its first bytes: %1.</source>
        <translation>カートリッジは先頭のバイトで自らを %1 と名乗っています。</translation>
    </message>
    <message>
        <source>The slot shows %1 KB of ROM as a cartridge without mapper does, but two reads differed while the register of %2 was tried: the cartridge may be that board, with more ROM.</source>
        <translation>スロットにはマッパーのないカートリッジと同じく %1 KB の ROM が見えますが、%2 のレジスタを試す間に同じ箇所の 2 回の読み出しが食い違いました: カートリッジはより多くの ROM を持つその基板かもしれません。</translation>
    </message>
    <message>
        <source>Name: </source>
        <translation>タイトル: </translation>
    </message>
    <message>
        <source>Company: </source>
        <translation>発売元: </translation>
    </message>
    <message>
        <source>Year: </source>
        <translation>発売年: </translation>
    </message>
    <message>
        <source>Mapper: </source>
        <translation>マッパー: </translation>
    </message>
    <message>
        <source>No MSX cartridge answers: check that it is seated and that MSX/MSX2 is the console selected.</source>
        <translation>MSX のカートリッジが応答しません。正しく差し込まれているか、選択中の本体が MSX/MSX2 であるかを確認してください。</translation>
    </message>
    <message>
        <source>--MSX Cartridge information--</source>
        <translation>--MSX カートリッジ情報--</translation>
    </message>
    <message>
        <source>&apos;AB&apos; header at 0x%1: init 0x%2, statement 0x%3, device 0x%4, text 0x%5</source>
        <translation>&apos;AB&apos; ヘッダーの位置 0x%1: init 0x%2、statement 0x%3、device 0x%4、text 0x%5</translation>
    </message>
    <message>
        <source>No &apos;AB&apos; header at 0x4000, 0x8000 or 0x0000.</source>
        <translation>0x4000、0x8000、0x0000 のいずれにも &apos;AB&apos; ヘッダーがありません。</translation>
    </message>
    <message>
        <source>The bank registers at 0x6000, 0x7000 and 0x7800 answer as no mapper of the list does.</source>
        <translation>0x6000、0x7000、0x7800 のバンクレジスタの応答は、一覧のどのマッパーとも一致しません。</translation>
    </message>
    <message>
        <source>The ROM lies where no cartridge without mapper puts it.</source>
        <translation>ROM が、マッパーのないカートリッジではありえない位置にあります。</translation>
    </message>
    <message>
        <source>Mapper %1 answers and reads the same way: the dump is the same with either.</source>
        <translation>マッパー %1 も同じように応答し、同じように読み出されます。どちらでもダンプは同じです。</translation>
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
        <source>A %1 KB ROM reads exactly alike here (nothing answers where they differ): %2 KB is proposed.</source>
        <translation>%1 KB の ROM もここではまったく同じに読めます (違いが出る範囲は何も応答しません)。%2 KB を提案します。</translation>
    </message>
    <message>
        <source>the cartridge database&apos;s entry for this identification block</source>
        <translation>カートリッジデータベースにある、この識別ブロックの項目</translation>
    </message>
    <message>
        <source>the cartridge names itself in its first bytes: %1</source>
        <translation>カートリッジが先頭のバイトで自らを名乗っている: %1</translation>
    </message>
    <message>
        <source>probe: no bank register answers, and the slot&apos;s pages show %1 of ROM</source>
        <translation>プローブ: バンクレジスタは応答せず、スロットのページに現れる ROM は %1</translation>
    </message>
    <message>
        <source>the R-Type board&apos;s one size</source>
        <translation>R-Type 基板の唯一のサイズ</translation>
    </message>
    <message>
        <source>probe: bank %1 of the mapper shows bank 0 again</source>
        <translation>プローブ: マッパーのバンク %1 にバンク 0 が再び現れる</translation>
    </message>
    <message>
        <source>probe: no bank below %1 shows bank 0 again: the most the board has</source>
        <translation>プローブ: %1 未満のどのバンクにもバンク 0 は再び現れない (基板の最大)</translation>
    </message>
</context>
<context>
    <name>msxThreadDump</name>
    <message>
        <source>The cartridge names itself in its first bytes: %1.</source>
        <translation>カートリッジは先頭のバイトで自らを %1 と名乗っています。</translation>
    </message>
    <message>
        <source>The slot shows %1 KB of ROM as a cartridge without mapper does, but two reads differed while the register of %2 was tried: the cartridge may be that board, with more ROM.</source>
        <translation>スロットにはマッパーのないカートリッジと同じく %1 KB の ROM が見えますが、%2 のレジスタを試す間に同じ箇所の 2 回の読み出しが食い違いました: カートリッジはより多くの ROM を持つその基板かもしれません。</translation>
    </message>
    <message>
        <source>Debug dump 64K.</source>
        <translation>デバッグ用に 64K をダンプします。</translation>
    </message>
    <message>
        <source>Unknow mapper.</source>
        <translation>不明なマッパーです。</translation>
    </message>
</context>
</TS>
