<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>mdThreadInfo</name>
    <message>
        <source>--MD/GENS Cartridge information--</source>
        <translation>--MD/GENS カートリッジ情報--</translation>
    </message>
    <message>
        <source>Title: </source>
        <translation>タイトル: </translation>
    </message>
    <message>
        <source>Year: </source>
        <translation>発売年: </translation>
    </message>
    <message>
        <source>Publisher: </source>
        <translation>発売元: </translation>
    </message>
    <message>
        <source>Alt Title: </source>
        <translation>別タイトル: </translation>
    </message>
    <message>
        <source>Size: </source>
        <translation>サイズ: </translation>
    </message>
    <message>
        <source>KB</source>
        <translation>KB</translation>
    </message>
    <message>
        <source>No Mega Drive cartridge answers: check that it is seated and that MD/GEN is the console selected.</source>
        <translation>メガドライブのカートリッジが応答しません。正しく差し込まれているか、選択中の本体が MD/GEN であるかを確認してください。</translation>
    </message>
    <message>
        <source>System: </source>
        <translation>システム: </translation>
    </message>
    <message>
        <source>Domestic name: </source>
        <translation>国内名: </translation>
    </message>
    <message>
        <source>Overseas name: </source>
        <translation>海外名: </translation>
    </message>
    <message>
        <source>Serial: </source>
        <translation>シリアル: </translation>
    </message>
    <message>
        <source>Header checksum: 0x</source>
        <translation>ヘッダーのチェックサム: 0x</translation>
    </message>
    <message>
        <source>ROM range: </source>
        <translation>ROM 範囲: </translation>
    </message>
    <message>
        <source>Save RAM: </source>
        <translation>セーブRAM: </translation>
    </message>
    <message>
        <source>Region: </source>
        <translation>地域: </translation>
    </message>
    <message>
        <source>Probably: </source>
        <translation>推定: </translation>
    </message>
    <message>
        <source>The header&apos;s ROM range is not one a cartridge has: the size comes from reading the cartridge.</source>
        <translation>ヘッダーの ROM 範囲はカートリッジとしてありえない値です。サイズはカートリッジを読んで求めました。</translation>
    </message>
    <message>
        <source>The header&apos;s ROM range ends at %1 KB, the cartridge&apos;s ROM at %2 KB: the size read from the cartridge is proposed.</source>
        <translation>ヘッダーの ROM 範囲は %1 KB で終わりますが、カートリッジの ROM は %2 KB で終わります。カートリッジから読み取ったサイズを提案します。</translation>
    </message>
    <message>
        <source>the cartridge database&apos;s entry for this identification block</source>
        <translation>カートリッジデータベースにある、この識別ブロックの項目</translation>
    </message>
    <message>
        <source>the header&apos;s ROM range ends at %1</source>
        <translation>ヘッダーの ROM 範囲は %1 で終わる</translation>
    </message>
    <message>
        <source>the header&apos;s ROM range is none a cartridge has</source>
        <translation>ヘッダーの ROM 範囲はカートリッジにはありえない値</translation>
    </message>
    <message>
        <source>probe: the ROM&apos;s start shows again at %1</source>
        <translation>プローブ: ROM の先頭が %1 で再び現れる</translation>
    </message>
    <message>
        <source>probe: nothing repeats below %1</source>
        <translation>プローブ: %1 までに繰り返しはない</translation>
    </message>
    <message>
        <source>probe: the data ends at %1, only 0xFF above it</source>
        <translation>プローブ: データは %1 で終わり、その先は 0xFF のみ</translation>
    </message>
</context>
</TS>
