<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>gbaThreadInfo</name>
    <message>
        <source>The list gives %1, but the cartridge shows the bus&apos;s address pattern from %2 on: the size read from the cartridge is proposed.</source>
        <translation>リストでは %1 ですが、カートリッジは %2 以降でバスのアドレスパターンを示しています。カートリッジから読み取ったサイズを提案します。</translation>
    </message>
    <message>
        <source>Can not detect gameboy advance logo.</source>
        <translation>ゲームボーイアドバンスのロゴを検出できません。</translation>
    </message>
    <message>
        <source>Maybe it&apos;s not a standard cartridge.</source>
        <translation>標準のカートリッジではない可能性があります。</translation>
    </message>
    <message>
        <source>--GBA Cartridge information--</source>
        <translation>--GBA カートリッジ情報--</translation>
    </message>
    <message>
        <source>Title: </source>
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
        <source>ROM SIZE: </source>
        <translation>ROMサイズ: </translation>
    </message>
    <message>
        <source>Mbit</source>
        <translation>Mビット</translation>
    </message>
    <message>
        <source>RAM SIZE: </source>
        <translation>RAMサイズ: </translation>
    </message>
    <message>
        <source> bytes</source>
        <translation> バイト</translation>
    </message>
    <message>
        <source>Kbytes</source>
        <translation>Kバイト</translation>
    </message>
    <message>
        <source>No Game Boy Advance cartridge answers: check that it is seated and that GBA is the console selected.</source>
        <translation>ゲームボーイアドバンスのカートリッジが応答しません。正しく差し込まれているか、選択中の本体が GBA であるかを確認してください。</translation>
    </message>
    <message>
        <source>The header&apos;s fixed byte at 0xB2 is not 0x96: the header may be damaged.</source>
        <translation>ヘッダーの 0xB2 の固定値が 0x96 ではありません。ヘッダーが壊れている可能性があります。</translation>
    </message>
    <message>
        <source>The header complement does not match (the header holds 0x%1, its bytes give 0x%2): a real console would not start this cartridge (homebrew often leaves it unset).</source>
        <translation>ヘッダーの補数チェックが一致しません (ヘッダーの値は 0x%1、計算値は 0x%2)。実機ではこのカートリッジは起動しません (自作ソフトでは未設定のことがよくあります)。</translation>
    </message>
    <message>
        <source>Game code: </source>
        <translation>ゲームコード: </translation>
    </message>
    <message>
        <source>Maker: </source>
        <translation>メーカー: </translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>バージョン: </translation>
    </message>
    <message>
        <source>The game code is in no list: the ROM size comes from reading the cartridge, its save memory is not known.</source>
        <translation>ゲームコードはどの一覧にもありません。ROM サイズはカートリッジを読んで求めました。セーブメモリーは不明です。</translation>
    </message>
    <message>
        <source>the list&apos;s entry for game code %1</source>
        <translation>ゲームコード %1 のリストの項目</translation>
    </message>
    <message>
        <source>probe: the bus&apos;s address pattern from %1 on</source>
        <translation>プローブ: %1 から先はバスのアドレスパターン</translation>
    </message>
    <message>
        <source>probe: the cartridge answers to the end of the cartridge space</source>
        <translation>プローブ: カートリッジ空間の終わりまでカートリッジが応答する</translation>
    </message>
</context>
</TS>
